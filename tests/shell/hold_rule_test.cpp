// The hold rule where only the sources show it. As the program runs, every wait checks that the code
// waiting holds a window or runs where it need not; what no run can see is what the code does around its
// waits, so the sources are read for it:
// - No constructor waits, held or not: its window's maker runs the wait (holding), once the window
//   exists. A wait under way cannot tell that a constructor is beneath it.
// - After each wait of a function that holds a window (a WindowHold in a variable: a member function on
//   its own window, any other function on the window it works on), it asks the hold (!hold,
//   hold.isOpen(), if (hold), hold && ..., ... && hold) before it goes on: before its next wait, before
//   the next turn of a loop it waits in (or in that loop's condition), and before it does anything more
//   on its way to its end. A wait that is the last thing done (returned, or followed by nothing but
//   closing braces, the branches it does not take, a break, or a return of a constant) has nothing left
//   to stop. A call whose outcome says whether the window is still open (the callee returns false or
//   nothing once its own hold says closed, or returns its hold's answer) asks when its outcome is tested
//   where it stands or kept in a variable the code tests; so does a lambda of the function that asks.
//   The path after a wait is read as it runs: the else of an if, the other cases of a switch after a
//   break, the code after a return are not on it.
// Whether every wait is held at all is checked as the program runs (held_waits.h), which the tests drive.
//
// A function waits when its body calls a card procedure of the link (the PascalCase procedures declared
// in link/device_link.h), shows a box, waits, runs an exec that runs an event loop, uses a macro that does
// any of these, or calls a function that waits. An exec runs an event loop by the class of the object it
// is called on, read from the object's declaration: a dialog's, a box's, an event loop's, a menu's, a
// drag's, the application's, or a class of the sources derived from one of them; an object whose class
// cannot be told counts as waiting; another library class's exec (a database query's) runs none.
// A call reaches the functions of its name that it could: X::f those of X, obj.f any class's, a plain f
// those of the caller's class and its bases, the free ones and the macros, each only with a fitting number
// of arguments (default arguments counted where they are declared, in a header or at the definition) and
// only where the caller's file includes its declaration. Where that leaves several, all count, which can
// only ask for more. A function handed on (a member pointer given to a connection, a lambda given to a
// timer) runs when whoever it is handed to calls it: its waits are its own, not those of the function
// that hands it on. What reaches a wait through a signal, or through a std::function kept and called
// elsewhere, no reading of the sources follows for sure: the run time sees those waits where they happen.
//
// The scan reads any tree of sources given to it: the program's (src/), and small trees of the edits it
// must find.

#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>

namespace {

// A function definition found in the sources.
struct Function {
    QString file; // relative to src/
    int line = 0;
    QString name;      // with its namespaces and class: mainwindow::frmStart::cmdConnect_Click
    QString shortName; // the last part
    QString cls;       // the class it is a member of (its name's part before the last, when a class)
    int minArgs = 0;   // how many arguments a call gives it
    int maxArgs = 0;
    QString body;       // between its braces, comments and texts blanked
    QString home;       // the function written in the file that it is, or that holds it when it is a lambda
    bool local = false; // a lambda kept in a local variable of its home, called by that name there
    bool macro = false; // a macro of the sources: its body stands where it is used
};

// The source with comments, texts and preprocessor lines blanked out (line breaks kept), so that no brace,
// parenthesis or name inside them is read as code.
QString codeOnly(const QString& text) {
    QString out = text;
    const int n = int(text.size());
    int i = 0;
    auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            if (out[k] != QLatin1Char('\n')) out[k] = QLatin1Char(' ');
    };
    bool lineStart = true;
    while (i < n) {
        const QChar c = text[i];
        if (lineStart && c == QLatin1Char('#')) {
            int e = i;
            while (e < n && text[e] != QLatin1Char('\n')) {
                if (text[e] == QLatin1Char('\\') && e + 1 < n) ++e;
                ++e;
            }
            blank(i, e);
            i = e;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            lineStart = true;
            ++i;
            continue;
        }
        if (!c.isSpace()) lineStart = false;
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            int e = i;
            while (e < n && text[e] != QLatin1Char('\n'))
                ++e;
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            int e = int(text.indexOf(QLatin1String("*/"), i + 2));
            e = e < 0 ? n : e + 2;
            blank(i, e);
            i = e;
        } else if (c == QLatin1Char('R') && i + 2 < n && text[i + 1] == QLatin1Char('"') &&
                   (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_')))) {
            // A raw text R"delim( ... )delim".
            const int open = int(text.indexOf(QLatin1Char('('), i + 2));
            const QString end = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            int e = int(text.indexOf(end, open));
            e = e < 0 ? n : e + int(end.size());
            blank(i + 1, e);
            i = e;
        } else if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && !(i > 0 && text[i - 1].isDigit()))) {
            int e = i + 1;
            while (e < n && text[e] != c) {
                if (text[e] == QLatin1Char('\\')) ++e;
                ++e;
            }
            blank(i + 1, e);
            i = e + 1;
        } else {
            ++i;
        }
    }
    return out;
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The index of the brace that closes the one at open.
int closingBrace(const QString& code, int open) {
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('{'))
            ++depth;
        else if (code[i] == QLatin1Char('}') && --depth == 0)
            return i;
    }
    return int(code.size());
}

// The function name in a declaration head ("QString frmX::caption(int n) const"): the (qualified) name
// before its parameter list, the first parenthesis outside template brackets. Empty when the head declares
// no function (an initialised variable, a lambda given a name).
QString functionName(const QString& head) {
    int angle = 0;
    for (int i = 0; i < head.size(); ++i) {
        const QChar c = head[i];
        if (c == QLatin1Char('=') && angle == 0) return {};
        if (c == QLatin1Char('<'))
            ++angle;
        else if (c == QLatin1Char('>') && !(i > 0 && head[i - 1] == QLatin1Char('-')))
            angle = qMax(0, angle - 1);
        else if (c == QLatin1Char('(') && angle == 0) {
            int e = i;
            while (e > 0 && head[e - 1].isSpace())
                --e;
            int b = e;
            while (b > 0 && (isWordChar(head[b - 1]) || head[b - 1] == QLatin1Char(':') ||
                             head[b - 1] == QLatin1Char('~')))
                --b;
            return head.mid(b, e - b);
        }
    }
    return {};
}

// Whether the brace at open, inside a constructor's initialiser list, initialises a member (m_x{1})
// rather than opening the body: the head has a single colon after its parameter list and a name stands
// right before the brace.
bool isMemberInitialiser(const QString& head) {
    const int params = int(head.indexOf(QLatin1Char('(')));
    if (params < 0) return false;
    int depth = 0, close = -1;
    for (int i = params; i < head.size(); ++i) {
        if (head[i] == QLatin1Char('('))
            ++depth;
        else if (head[i] == QLatin1Char(')') && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close < 0) return false;
    static const QRegularExpression initList(QStringLiteral("^[^:]*[^:]:[^:]"));
    if (!initList.match(head.mid(close)).hasMatch()) return false;
    static const QRegularExpression lastWord(QStringLiteral("(\\w+)\\s*$"));
    const auto m = lastWord.match(head);
    if (!m.hasMatch()) return false;
    static const QStringList qualifiers{QStringLiteral("const"), QStringLiteral("override"),
                                        QStringLiteral("noexcept"), QStringLiteral("final"),
                                        QStringLiteral("mutable")};
    return !qualifiers.contains(m.captured(1));
}

int lineAt(const QString& code, int pos) {
    return int(QStringView(code).left(pos).count(QLatin1Char('\n'))) + 1;
}

// The text between the parenthesis at open and the one that closes it, and where that one is.
QString parenthesised(const QString& code, int open, int* close = nullptr) {
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('('))
            ++depth;
        else if (code[i] == QLatin1Char(')') && --depth == 0) {
            if (close != nullptr) *close = i;
            return code.mid(open + 1, i - open - 1);
        }
    }
    if (close != nullptr) *close = int(code.size());
    return code.mid(open + 1);
}

// The arguments of a call or the parameters of a definition, split at their top-level commas.
QStringList topLevelParts(const QString& list) {
    QStringList parts;
    int depth = 0, from = 0;
    for (int i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[') || c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']') ||
                 (c == QLatin1Char('>') && !(i > 0 && list[i - 1] == QLatin1Char('-'))))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts.append(list.mid(from, i - from).trimmed());
            from = i + 1;
        }
    }
    const QString last = list.mid(from).trimmed();
    if (!last.isEmpty() && last != QLatin1String("void")) parts.append(last);
    return parts;
}

// What the sources declare: the functions, and the classes with their bases.
struct Sources {
    QList<Function> functions;
    QHash<QString, QStringList> bases;  // class name -> the names of the classes it derives from
    QHash<QString, QString> classFile;  // class name -> the file that declares it
    QHash<QString, QString> code;       // file -> its code
    QHash<QString, QSet<QString>> sees; // file -> the files it includes, directly or not
    // The functions declared apart from their definition (in a header, mostly), by declarationKey: the
    // fewest and the most arguments each declaration takes. The default arguments stand there.
    QHash<QString, QList<QPair<int, int>>> declared;
};

// How a declaration and its definition are matched: a member by its class and name, a free function by
// its whole name.
QString declarationKey(const QString& cls, const QString& name) {
    return cls.isEmpty() ? name : cls + QLatin1String("::") + name.section(QLatin1String("::"), -1);
}

// How many arguments a call of a function with these parameters gives, at least and at most.
QPair<int, int> argumentRange(const QStringList& params) {
    const int most = params.contains(QLatin1String("...")) ? 99 : int(params.size());
    const int least = int(std::count_if(params.begin(), params.end(), [](const QString& p) {
        return !p.contains(QLatin1Char('=')) && p != QLatin1String("...");
    }));
    return {least, most};
}

// Takes the lambdas handed on out of a function's body: each becomes a function of its own (it runs when
// whoever it is handed to calls it, not where it is written), named after the function it stands in.
void extractLambdas(Function& f, QList<Function>& out) {
    QString& body = f.body;
    for (int i = 0; i < body.size(); ++i) {
        if (body[i] != QLatin1Char('[')) continue;
        int p = i;
        while (p > 0 && body[p - 1].isSpace())
            --p;
        const QChar before = p > 0 ? body[p - 1] : QLatin1Char('{');
        if (isWordChar(before) && !body.mid(0, p).endsWith(QLatin1String("return"))) continue; // a subscript
        if (before == QLatin1Char(')') || before == QLatin1Char(']')) continue;
        // A lambda kept in a local variable is named by it: a call of that name in the function (or in
        // another lambda of it) calls it.
        static const QRegularExpression local(QStringLiteral("\\bauto\\s*&?\\s*(\\w+)\\s*=\\s*$"));
        const auto localName = local.match(QStringView(body).left(i).toString());
        int close = int(body.indexOf(QLatin1Char(']'), i));
        if (close < 0) break;
        int j = close + 1;
        while (j < body.size() && body[j].isSpace())
            ++j;
        if (j < body.size() && body[j] == QLatin1Char('(')) {
            parenthesised(body, j, &j);
            ++j;
        }
        // Specifiers and a trailing return type up to the body.
        int open = j;
        while (open < body.size() && body[open] != QLatin1Char('{') && body[open] != QLatin1Char(';') &&
               body[open] != QLatin1Char(')') && body[open] != QLatin1Char(','))
            ++open;
        if (open >= body.size() || body[open] != QLatin1Char('{')) continue;
        const QString between = body.mid(j, open - j).trimmed();
        static const QRegularExpression specifiers(
            QStringLiteral("^(mutable|noexcept|constexpr|->[^{]*|\\s)*$"));
        if (!specifiers.match(between).hasMatch()) continue;
        const int end = closingBrace(body, open);
        static const QRegularExpression invoked(QStringLiteral("^\\s*\\("));
        if (invoked.match(QStringView(body).mid(end + 1)).hasMatch()) continue; // run where it stands
        Function lambda;
        lambda.file = f.file;
        lambda.line = f.line + int(QStringView(body).left(open).count(QLatin1Char('\n')));
        lambda.name = f.name + QLatin1String("::<lambda>");
        lambda.shortName = localName.hasMatch() ? localName.captured(1) : QStringLiteral("<lambda>");
        lambda.cls = f.cls;
        lambda.home = f.home;
        lambda.local = localName.hasMatch();
        if (lambda.local) {
            const QStringList params =
                topLevelParts(parenthesised(body, int(body.indexOf(QLatin1Char('('), close))));
            const bool hasParams = body.mid(close + 1, open - close - 1).contains(QLatin1Char('('));
            lambda.minArgs = lambda.maxArgs = hasParams ? int(params.size()) : 0;
        }
        lambda.body = body.mid(open + 1, end - open - 1);
        extractLambdas(lambda, out);
        out.append(lambda);
        for (int k = open + 1; k < end; ++k)
            if (body[k] != QLatin1Char('\n')) body[k] = QLatin1Char(' ');
        i = end;
    }
}

// Collects the function definitions between from and to, a file's top level, a namespace or a class.
void collectFunctions(const QString& file, const QString& code, int from, int to, const QString& scope,
                      const QString& className, Sources& out) {
    int headStart = from;
    for (int i = from; i < to; ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char(';')) {
            // A declaration of a function defined elsewhere keeps its default arguments.
            const QString head = code.mid(headStart, i - headStart).simplified();
            if (const QString name = functionName(head); !name.isEmpty()) {
                const QString cls = name.contains(QLatin1String("::"))
                                        ? name.section(QLatin1String("::"), -2, -2)
                                        : className;
                const QStringList params = topLevelParts(
                    parenthesised(head, int(head.indexOf(name + QLatin1Char('('))) + int(name.size())));
                out.declared[declarationKey(cls, scope + name)].append(argumentRange(params));
            }
        }
        if (c == QLatin1Char(';') || c == QLatin1Char('}')) {
            headStart = i + 1;
            continue;
        }
        if (c != QLatin1Char('{')) continue;
        const QString head = code.mid(headStart, i - headStart).simplified();
        const int close = closingBrace(code, i);
        static const QRegularExpression ns(QStringLiteral("\\bnamespace\\s*(\\w*)"));
        static const QRegularExpression type(
            QStringLiteral("\\b(class|struct|union|enum)\\b\\s*(?:class\\s+)?(\\w*)[^:]*(?::([^:].*))?$"));
        const auto nsMatch = ns.match(head);
        const auto typeMatch = type.match(head);
        if (nsMatch.hasMatch() && !head.contains(QLatin1Char('('))) {
            const QString inner =
                nsMatch.captured(1).isEmpty() ? scope : scope + nsMatch.captured(1) + QLatin1String("::");
            collectFunctions(file, code, i + 1, close, inner, className, out);
        } else if (typeMatch.hasMatch() && (!head.contains(QLatin1Char('(')) ||
                                            typeMatch.capturedStart() < head.indexOf(QLatin1Char('(')))) {
            if (typeMatch.captured(1) != QLatin1String("enum")) {
                const QString name = typeMatch.captured(2);
                static const QRegularExpression baseName(QStringLiteral("(\\w+)\\s*(?:<[^,]*>)?\\s*(?:,|$)"));
                QStringList bases;
                for (auto m = baseName.globalMatch(typeMatch.captured(3)); m.hasNext();)
                    bases.append(m.next().captured(1));
                out.bases.insert(name, bases);
                out.classFile.insert(name, file);
                collectFunctions(file, code, i + 1, close, scope + name + QLatin1String("::"), name, out);
            }
        } else if (isMemberInitialiser(head)) {
            i = close; // a member's braced initialiser: the body follows
            continue;
        } else if (const QString name = functionName(head); !name.isEmpty()) {
            Function f;
            f.file = file;
            f.line = lineAt(code, i);
            f.name = scope + name;
            f.shortName = name.section(QLatin1String("::"), -1);
            f.cls =
                name.contains(QLatin1String("::")) ? name.section(QLatin1String("::"), -2, -2) : className;
            const QStringList params = topLevelParts(
                parenthesised(head, int(head.indexOf(name + QLatin1Char('('))) + int(name.size())));
            std::tie(f.minArgs, f.maxArgs) = argumentRange(params);
            f.body = code.mid(i + 1, close - i - 1);
            f.home = f.file + QLatin1Char(':') + QString::number(f.line);
            extractLambdas(f, out.functions);
            out.functions.append(f);
        }
        i = close;
        headStart = close + 1;
    }
}

// A call in a function's body: its name, how it is reached, and how many arguments it gives.
struct Call {
    QString name;
    QString qualifier;     // X in X::name(...)
    bool onObject = false; // obj.name(...) or obj->name(...)
    int args = 0;
    int pos = 0; // where its name stands in the body
    int end = 0; // where its argument list closes
};

QList<Call> callsIn(const QString& body) {
    QList<Call> calls;
    static const QRegularExpression callName(QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\("));
    static const QStringList keywords{
        QStringLiteral("if"),     QStringLiteral("for"),         QStringLiteral("while"),
        QStringLiteral("switch"), QStringLiteral("return"),      QStringLiteral("sizeof"),
        QStringLiteral("catch"),  QStringLiteral("static_cast"), QStringLiteral("decltype")};
    for (auto it = callName.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        Call call;
        call.name = m.captured(1);
        call.pos = int(m.capturedStart(1));
        if (keywords.contains(call.name)) continue;
        int b = int(m.capturedStart(1));
        while (b > 0 && body[b - 1].isSpace())
            --b;
        if (b >= 2 && body.mid(b - 2, 2) == QLatin1String("::")) {
            int q = b - 2;
            while (q > 0 && body[q - 1].isSpace())
                --q;
            int qs = q;
            while (qs > 0 && isWordChar(body[qs - 1]))
                --qs;
            call.qualifier = body.mid(qs, q - qs);
        } else if ((b >= 1 && body[b - 1] == QLatin1Char('.')) ||
                   (b >= 2 && body.mid(b - 2, 2) == QLatin1String("->"))) {
            const bool onThis = body.mid(qMax(0, b - 6), 6) == QLatin1String("this->");
            call.onObject = !onThis;
        }
        call.args = int(topLevelParts(parenthesised(body, int(m.capturedEnd(0)) - 1, &call.end)).size());
        calls.append(call);
    }
    return calls;
}

// The sources a scan reads: each file's text by its path under src/.
using SourceTree = QMap<QString, QString>;

SourceTree readTree(const QString& src) {
    SourceTree tree;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) tree.insert(path.mid(src.size() + 1), QString::fromUtf8(f.readAll()));
    }
    return tree;
}

// The card procedures of the link: the PascalCase member functions that link/device_link.h declares.
QStringList cardProcedures(const SourceTree& tree) {
    const QString code = codeOnly(tree.value(QStringLiteral("link/device_link.h")));
    static const QRegularExpression decl(
        QStringLiteral("\\n\\s+[\\w:<>]+\\s+([A-Z]\\w*)\\s*\\([^;{]*\\)\\s*;"));
    QStringList names;
    for (auto it = decl.globalMatch(code); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

// What makes a function wait of itself: a card procedure, a box or a wait. An exec is told apart by
// what runs it (execWaits).
QString waitPattern(const QStringList& procedures) {
    const QStringList boxes{QStringLiteral("showMessage"),  QStringLiteral("showEndingMessage"),
                            QStringLiteral("showInput"),    QStringLiteral("showOpenFile"),
                            QStringLiteral("showSaveFile"), QStringLiteral("showPrinterDialog")};
    const QStringList waits{QStringLiteral("waitWithoutUserInput"), QStringLiteral("processEvents"),
                            QStringLiteral("pause")};
    return QStringLiteral("\\b(%1)\\s*\\(").arg((procedures + boxes + waits).join(QLatin1Char('|')));
}

// The macros the sources define (#define NAME body, continued over escaped line ends): each becomes a
// function whose body is the macro's, so that a use of a macro that makes a card call, shows a box or
// waits is a wait where it stands.
void collectMacros(const QString& file, const QString& text, QList<Function>& out) {
    static const QRegularExpression define(
        QStringLiteral("^[ \\t]*#[ \\t]*define[ \\t]+(\\w+)(\\([^)]*\\))?((?:[^\\n\\\\]|\\\\.)*)"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = define.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        Function f;
        f.file = file;
        f.line = lineAt(text, int(m.capturedStart(0)));
        f.name = f.shortName = m.captured(1);
        f.minArgs = 0;
        f.maxArgs = m.captured(2).isEmpty() ? 0 : 99;
        f.body = codeOnly(m.captured(3)).replace(QLatin1Char('\\'), QLatin1Char(' '));
        f.home = f.file + QLatin1Char(':') + QString::number(f.line);
        f.macro = true;
        out.append(f);
    }
}

// The uses of a macro without arguments: its name standing alone.
QList<Call> macroUses(const QString& body, const QStringList& names) {
    QList<Call> uses;
    for (const QString& name : names) {
        const QRegularExpression use(QStringLiteral("\\b%1\\b(?!\\s*\\()").arg(name));
        for (auto it = use.globalMatch(body); it.hasNext();) {
            const auto m = it.next();
            Call call;
            call.name = name;
            call.pos = int(m.capturedStart(0));
            call.end = int(m.capturedEnd(0)) - 1;
            uses.append(call);
        }
    }
    return uses;
}

// The library classes whose exec runs an event loop of its own until it ends: dialogs and boxes, event
// loops, menus, drags and the application. Another library class's exec (a database query's) runs none.
const QStringList kLoopClasses{
    QStringLiteral("QDialog"),         QStringLiteral("QMessageBox"),     QStringLiteral("QFileDialog"),
    QStringLiteral("QInputDialog"),    QStringLiteral("QProgressDialog"), QStringLiteral("QPrintDialog"),
    QStringLiteral("QPrintPreviewDialog"), QStringLiteral("QPageSetupDialog"), QStringLiteral("QColorDialog"),
    QStringLiteral("QFontDialog"),     QStringLiteral("QErrorMessage"),   QStringLiteral("QWizard"),
    QStringLiteral("QEventLoop"),      QStringLiteral("QMenu"),           QStringLiteral("QDrag"),
    QStringLiteral("QCoreApplication"), QStringLiteral("QGuiApplication"), QStringLiteral("QApplication")};

// The class a variable is declared with in code (the last declaration there), its namespace dropped: the
// type written, what a pointer holder holds, or for auto what its initialiser makes or casts to. Empty
// when no declaration says.
QString declaredClass(const QString& name, const QString& code) {
    static const QStringList notTypes{QStringLiteral("return"), QStringLiteral("delete"),
                                      QStringLiteral("new"),    QStringLiteral("else"),
                                      QStringLiteral("case"),   QStringLiteral("throw"),
                                      QStringLiteral("const"),  QStringLiteral("static"),
                                      QStringLiteral("goto"),   QStringLiteral("emit")};
    static const QStringList holders{QStringLiteral("unique_ptr"),     QStringLiteral("shared_ptr"),
                                     QStringLiteral("QPointer"),       QStringLiteral("QScopedPointer"),
                                     QStringLiteral("QSharedPointer"), QStringLiteral("optional")};
    const QRegularExpression decl(
        QStringLiteral("\\b([A-Za-z_][\\w:]*)\\s*(<[^;{}()]*>)?[\\s*&]*(?:const\\b[\\s*&]*)?\\b%1\\s*([=;({,)\\[])")
            .arg(QRegularExpression::escape(name)));
    QString found;
    for (auto it = decl.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        QString type = m.captured(1);
        if (notTypes.contains(type)) continue;
        if (holders.contains(type.section(QLatin1String("::"), -1)) && !m.captured(2).isEmpty()) {
            static const QRegularExpression held(QStringLiteral("<\\s*(?:const\\s+)?([\\w:]+)"));
            type = held.match(m.captured(2)).captured(1);
        } else if (type == QLatin1String("auto")) {
            type.clear();
            if (m.captured(3) == QLatin1String("=")) {
                const int end = int(code.indexOf(QLatin1Char(';'), m.capturedEnd(0)));
                static const QRegularExpression made(QStringLiteral(
                    "^\\s*(?:new\\s+([\\w:]+)|(?:[\\w:]*_cast|[\\w:]*make_(?:unique|shared))\\s*<\\s*(?:const\\s+)?"
                    "([\\w:]+)|([A-Z][\\w:]*)\\s*[({])"));
                const auto init = made.match(code.mid(m.capturedEnd(0), end - int(m.capturedEnd(0))));
                for (int k = 1; k <= 3 && init.hasMatch(); ++k)
                    if (!init.captured(k).isEmpty()) type = init.captured(k);
            }
        }
        found = type.section(QLatin1String("::"), -1);
    }
    return found;
}

// A wait in a function's body: where it stands, where its call closes, and what it waits on.
struct Wait {
    int pos = 0;
    int end = 0;
    QString what;
    // A call whose outcome says whether the window is still open, tested where it stands, or kept in
    // this variable for its test.
    std::optional<QString> answer;
};

// A braced block of a body, or the one statement a loop runs without braces, and what opens it: if, else,
// for, while, do, switch, or other.
struct Block {
    int open = 0;
    int close = 0;
    QString kind;
};

bool isLoop(const QString& kind) {
    return kind == QLatin1String("for") || kind == QLatin1String("while") || kind == QLatin1String("do");
}

// The end of the statement that starts at from: its semicolon, or the brace that closes its block.
int statementEnd(const QString& body, int from) {
    int depth = 0;
    for (int i = from; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
            --depth;
        else if (depth == 0 && c == QLatin1Char(';'))
            return i;
        else if (depth == 0 && c == QLatin1Char('{'))
            return closingBrace(body, i);
    }
    return int(body.size());
}

// The index of the parenthesis that opens the one at close.
int openingParenthesis(const QString& body, int close) {
    int depth = 0;
    for (int i = close; i >= 0; --i) {
        if (body[i] == QLatin1Char(')'))
            ++depth;
        else if (body[i] == QLatin1Char('(') && --depth == 0)
            return i;
    }
    return 0;
}

// The word that ends right before pos, spaces skipped.
QString wordBefore(const QString& body, int pos) {
    int e = pos;
    while (e > 0 && body[e - 1].isSpace())
        --e;
    int b = e;
    while (b > 0 && isWordChar(body[b - 1]))
        --b;
    return body.mid(b, e - b);
}

// What runs the code that starts at pos: the keyword of the if, else, for, while, switch or do right
// before it, or nothing.
QString controlledBy(const QString& body, int pos) {
    int e = pos;
    while (e > 0 && body[e - 1].isSpace())
        --e;
    if (e > 0 && body[e - 1] == QLatin1Char(')')) {
        const QString word = wordBefore(body, openingParenthesis(body, e - 1));
        static const QStringList heads{QStringLiteral("if"), QStringLiteral("for"), QStringLiteral("while"),
                                       QStringLiteral("switch"), QStringLiteral("catch")};
        return heads.contains(word) ? word : QString();
    }
    const QString word = wordBefore(body, e);
    static const QStringList heads{QStringLiteral("else"), QStringLiteral("do"), QStringLiteral("try")};
    return heads.contains(word) ? word : QString();
}

// The blocks of a body: each braced one, and the statement of each loop without braces.
QList<Block> blocksOf(const QString& body) {
    QList<Block> blocks;
    for (int i = 0; i < body.size(); ++i)
        if (body[i] == QLatin1Char('{')) {
            const QString kind = controlledBy(body, i);
            blocks.append({i, closingBrace(body, i), kind.isEmpty() ? QStringLiteral("other") : kind});
        }
    static const QRegularExpression loop(QStringLiteral("\\b(for|while)\\s*\\("));
    for (auto it = loop.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        int close = 0;
        parenthesised(body, int(m.capturedEnd(0)) - 1, &close);
        int j = close + 1;
        while (j < body.size() && body[j].isSpace())
            ++j;
        if (j >= body.size() || body[j] == QLatin1Char('{') || body[j] == QLatin1Char(';')) continue;
        blocks.append({close, statementEnd(body, j), m.captured(1)});
    }
    return blocks;
}

// The innermost block around pos whose kind fits.
const Block* around(const QList<Block>& blocks, int pos, const std::function<bool(const QString&)>& kind) {
    const Block* found = nullptr;
    for (const Block& b : blocks)
        if (b.open < pos && pos <= b.close && kind(b.kind) && (found == nullptr || b.open > found->open))
            found = &b;
    return found;
}

// Past the else branch that starts at pos (if any): its block or statement, and the branches of an if it
// chains on.
int pastElse(const QString& body, int pos) {
    int i = pos;
    while (i < body.size() && body[i].isSpace())
        ++i;
    if (!QStringView(body).mid(i).startsWith(QLatin1String("else")) ||
        (i + 4 < body.size() && isWordChar(body[i + 4])))
        return pos;
    i += 4;
    while (i < body.size() && body[i].isSpace())
        ++i;
    if (QStringView(body).mid(i).startsWith(QLatin1String("if")) &&
        (i + 2 >= body.size() || !isWordChar(body[i + 2]))) {
        int close = 0;
        parenthesised(body, int(body.indexOf(QLatin1Char('('), i)), &close);
        return pastElse(body, statementEnd(body, close + 1) + 1);
    }
    return pastElse(body, statementEnd(body, i) + 1);
}

// The head of a loop (for (...), while (...)) or the condition of a do loop after its body.
QString loopCondition(const QString& body, const Block& loop) {
    if (loop.kind == QLatin1String("do")) {
        const int open = int(body.indexOf(QLatin1Char('('), loop.close));
        return open < 0 ? QString() : parenthesised(body, open);
    }
    // Braced, the block opens after the head's parenthesis; without braces, it starts at it.
    int close = loop.open;
    while (close > 0 && body[close] != QLatin1Char(')'))
        --close;
    return parenthesised(body, openingParenthesis(body, close));
}

// How the path a function takes after one of its waits ends: at its next wait, at the next turn of the
// loop the wait is in, or at the function's end (a return or the end of its body).
enum class PathEnd { NextWait, NextTurn, End };

struct Path {
    PathEnd end = PathEnd::End;
    int at = 0;   // where it ends
    QString text; // the code on it, the alternatives it skips left out
    QString loopHead; // at the next turn: the loop's condition, which runs before it
};

// The path from the wait on, as the function runs it: the alternatives of the if or the cases of the
// switch it is in are skipped, a break leaves its loop or switch, and a return ends the function.
Path pathAfter(const QString& body, const QList<Block>& blocks, const QList<Wait>& waits, const Wait& w) {
    QList<int> depth(body.size() + 1, 0);
    for (int i = 0; i < body.size(); ++i)
        depth[i + 1] = depth[i] + (body[i] == QLatin1Char('{') ? 1 : body[i] == QLatin1Char('}') ? -1 : 0);
    QSet<int> waitAt;
    for (const Wait& other : waits)
        if (other.pos > w.pos) waitAt.insert(other.pos);
    const Block* loop = around(blocks, w.pos, isLoop);
    Path path;
    static const QRegularExpression returned(QStringLiteral("\\breturn\\b[^;{}]*$"));
    if (returned.match(QStringView(body).left(w.pos)).hasMatch()) {
        path.at = statementEnd(body, w.end + 1);
        path.text = body.mid(w.end + 1, path.at - w.end);
        return path;
    }
    int floor = depth[w.end + 1];
    bool ownStatement = true;
    int i = w.end + 1;
    while (i < body.size()) {
        if (waitAt.contains(i)) {
            path.end = PathEnd::NextWait;
            path.at = i;
            return path;
        }
        if (loop != nullptr && i == loop->close) {
            path.end = PathEnd::NextTurn;
            path.at = i;
            path.loopHead = loopCondition(body, *loop);
            return path;
        }
        const QChar c = body[i];
        if (c == QLatin1Char(';') && depth[i] == floor && ownStatement) {
            ownStatement = false;
            path.text += c;
            i = pastElse(body, i + 1);
            continue;
        }
        if (c == QLatin1Char('}') && depth[i + 1] < floor) {
            floor = depth[i + 1];
            ownStatement = false;
            path.text += c;
            i = pastElse(body, i + 1);
            continue;
        }
        if (isWordChar(c) && (i == 0 || !isWordChar(body[i - 1])) && depth[i] == floor &&
            controlledBy(body, i).isEmpty()) {
            static const QRegularExpression nonWord(QStringLiteral("\\W"));
            const QString word = body.mid(i, 8).section(nonWord, 0, 0);
            if (word == QLatin1String("return")) {
                path.at = statementEnd(body, i);
                path.text += body.mid(i, path.at - i + 1);
                return path;
            }
            if (word == QLatin1String("break") || word == QLatin1String("continue")) {
                const Block* left = around(blocks, i, [&](const QString& kind) {
                    return isLoop(kind) || (word == QLatin1String("break") && kind == QLatin1String("switch"));
                });
                if (left != nullptr && left == loop && word == QLatin1String("continue")) {
                    path.end = PathEnd::NextTurn;
                    path.at = i;
                    return path;
                }
                if (left != nullptr) {
                    path.text += word + QLatin1Char(';');
                    if (left == loop) loop = around(blocks, left->open, isLoop);
                    i = left->close + 1;
                    floor = depth[i];
                    ownStatement = false;
                    continue;
                }
            }
        }
        path.text += c;
        ++i;
    }
    path.at = int(body.size());
    return path;
}

struct Scan {
    QList<Function> functions;
    QHash<int, QString> why; // a waiting function -> what it waits on
    QStringList waitingNames;
    // What only the sources show: a constructor that waits, a hold not asked after a wait.
    QStringList failures;
    int waiting = 0;
};

// The holds a function takes, by the names of their variables: a member function (or a lambda in one)
// on its own window, any other function on whichever window it works on; and where the first is taken.
QStringList holdNames(const Function& f, bool member, int* from = nullptr) {
    static const QRegularExpression hold(
        QStringLiteral("\\bWindowHold\\s*(?:<[^>]*>)?\\s*(\\w+)\\s*[({]\\s*([^)}]*?)\\s*[)}]"));
    QStringList names;
    for (auto it = hold.globalMatch(f.body); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(2).isEmpty() && (!member || m.captured(2) == QLatin1String("this"))) {
            if (names.isEmpty() && from != nullptr) *from = int(m.capturedEnd(0));
            names.append(m.captured(1));
        }
    }
    return names;
}

// Whether the code asks one of the holds whether the window is still open: !hold, hold.isOpen(),
// if (hold), hold && ..., ... && hold (or the same with ||, or hold ? ...).
bool asksHold(const QString& code, const QStringList& names) {
    for (const QString& name : names) {
        const QString n = QRegularExpression::escape(name);
        const QRegularExpression ask(
            QStringLiteral("!\\s*%1\\b|\\b%1\\s*\\.\\s*isOpen\\s*\\(|\\b(?:if|while)\\s*\\(\\s*%1\\s*\\)|"
                           "\\b%1\\s*(?:&&|\\|\\||\\?)|(?:&&|\\|\\|)\\s*%1\\b(?!\\s*(?:\\.|->))")
                .arg(n));
        if (ask.match(code).hasMatch()) return true;
    }
    return false;
}

// Whether a function's outcome says whether its window is still open once it has waited: it returns
// false or nothing when its hold says the window has closed (if (!hold) return false;), or returns what
// its hold says (return hold.isOpen();). A caller that tests that outcome (if (!write(...)) return;, or
// const auto read = readBlock(...); if (!read) ...) asks the window it shares with it.
bool answersForHold(const Function& f, bool member) {
    for (const QString& name : holdNames(f, member)) {
        const QString n = QRegularExpression::escape(name);
        const QRegularExpression answer(
            QStringLiteral("!\\s*%1\\b[^;{}]*\\)\\s*return\\s*(?:false|std::nullopt|nullptr|\\{\\})\\s*;|"
                           "\\breturn\\b[^;]*(?:\\b%1\\s*\\.\\s*isOpen\\s*\\(|(?:&&|\\|\\|)\\s*%1\\b|\\b%1\\s*(?:&&|\\|\\||\\?))")
                .arg(n));
        if (answer.match(f.body).hasMatch()) return true;
    }
    return false;
}

// How the outcome of the call at pos is kept for its test: "" when it is tested where it stands
// (if (!call(...)), ... || call(...)), the variable's name when it is kept in one (const auto v = call(...)),
// or nothing when neither.
std::optional<QString> outcomeTest(const QString& body, int pos) {
    static const QRegularExpression tested(
        QStringLiteral("(?:!|\\b(?:if|while)\\s*\\(|&&|\\|\\|)\\s*(?:\\w+\\s*(?:\\.|->|::)\\s*)*$"));
    static const QRegularExpression kept(
        QStringLiteral("\\b(\\w+)\\s*[={]\\s*(?:\\w+\\s*(?:\\.|->|::)\\s*)*$"));
    const QStringView before = QStringView(body).left(pos);
    if (tested.match(before).hasMatch()) return QString();
    if (const auto m = kept.match(before); m.hasMatch()) return m.captured(1);
    return std::nullopt;
}

// A return of nothing or of a constant: a literal, or a name of a class or namespace (an enumerator).
const QString kReturnsConstant = QStringLiteral(
    "\\breturn\\s*(?:true|false|nullptr|std::nullopt|\\{\\}|-?\\d+|\\w+(?:::\\w+)+)?\\s*;");

// Whether the path after a wait that ends the function does nothing more: the rest of the wait's own
// statement (which tests no more than its outcome), closing braces, a break, and a return of nothing or
// of a constant. The hold still keeps the window, and the event it serves, through the wait; there is
// nothing left to stop.
bool doesNothingMore(const QString& path) {
    static const QRegularExpression nothing(
        QStringLiteral("^[^;{}]*(?:;|\\{\\s*%1\\s*\\})(?:\\s|\\}|\\bbreak\\s*;|%1)*$").arg(kReturnsConstant));
    return nothing.match(path).hasMatch();
}

Scan scanSources(const SourceTree& tree) {
    Sources sources;
    QHash<QString, QStringList> includes; // file -> the names it includes
    QHash<QString, QString> byFileName;   // file name -> the file
    QList<Function> macros;
    for (auto t = tree.constBegin(); t != tree.constEnd(); ++t) {
        const QString& file = t.key();
        const QString& text = t.value();
        static const QRegularExpression include(QStringLiteral("#\\s*include\\s*\"([^\"]+)\""));
        for (auto m = include.globalMatch(text); m.hasNext();)
            includes[file].append(m.next().captured(1).section(QLatin1Char('/'), -1));
        byFileName.insert(file.section(QLatin1Char('/'), -1), file);
        const QString code = codeOnly(text);
        sources.code.insert(file, code);
        collectFunctions(file, code, 0, int(code.size()), {}, {}, sources);
        collectMacros(file, text, macros);
    }
    // A default argument declared apart from the definition counts as the definition's.
    for (Function& f : sources.functions)
        for (const auto& [least, most] : sources.declared.value(declarationKey(f.cls, f.name)))
            if (most == f.maxArgs) f.minArgs = qMin(f.minArgs, least);
    QStringList objectMacros;
    for (const Function& m : macros)
        if (m.maxArgs == 0) objectMacros.append(m.name);
    sources.functions += macros;
    for (auto f = sources.code.constBegin(); f != sources.code.constEnd(); ++f) {
        QSet<QString>& seen = sources.sees[f.key()];
        QStringList todo{f.key()};
        while (!todo.isEmpty()) {
            const QString file = todo.takeLast();
            if (seen.contains(file)) continue;
            seen.insert(file);
            for (const QString& name : includes.value(file))
                if (byFileName.contains(name)) todo.append(byFileName.value(name));
        }
    }
    Scan scan;
    scan.functions = sources.functions;
    const QList<Function>& fns = scan.functions;

    QHash<QString, QList<int>> byName;
    for (int k = 0; k < fns.size(); ++k)
        byName[fns[k].shortName].append(k);
    auto isClass = [&](const QString& name) { return sources.bases.contains(name); };
    // The class and every class it derives from.
    auto lineage = [&](const QString& cls) {
        QSet<QString> seen;
        QStringList todo{cls};
        while (!todo.isEmpty()) {
            const QString c = todo.takeLast();
            if (c.isEmpty() || seen.contains(c)) continue;
            seen.insert(c);
            todo += sources.bases.value(c);
        }
        return seen;
    };
    // Whether a function can be called from a file: it is defined there, or the file includes where it
    // is defined or declared (its class's header, the header beside it, or another that names it).
    auto visible = [&](const Function& f, const QString& from) {
        const QSet<QString>& seen = sources.sees[from];
        if (seen.contains(f.file) || seen.contains(sources.classFile.value(f.cls))) return true;
        QString twin = f.file;
        if (twin.endsWith(QLatin1String(".cpp")) &&
            seen.contains(twin.replace(QLatin1String(".cpp"), QLatin1String(".h"))))
            return true;
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(f.shortName));
        return std::any_of(seen.begin(), seen.end(), [&](const QString& file) {
            return file.endsWith(QLatin1String(".h")) && word.match(sources.code.value(file)).hasMatch();
        });
    };
    // The functions a call in caller may reach: of that name and taking that many arguments; X::name
    // those of X, obj.name any class's member, a plain name the caller's class's (or its bases') or a
    // free function (or a macro).
    auto reached = [&](const Call& call, const Function& caller) {
        QList<int> found;
        for (int k : byName.value(call.name)) {
            const Function& f = fns[k];
            if (call.args < f.minArgs || call.args > f.maxArgs || !visible(f, caller.file)) continue;
            bool fits;
            if (f.macro)
                fits = call.qualifier.isEmpty() && !call.onObject;
            else if (f.local)
                fits = call.qualifier.isEmpty() && !call.onObject && f.home == caller.home;
            else if (!call.qualifier.isEmpty())
                fits = f.name.endsWith(call.qualifier + QLatin1String("::") + call.name);
            else if (call.onObject)
                fits = isClass(f.cls);
            else
                fits = !isClass(f.cls) || lineage(caller.cls).contains(f.cls);
            if (fits) found.append(k);
        }
        return found;
    };
    auto callsOf = [&](const Function& f) { return callsIn(f.body) + macroUses(f.body, objectMacros); };

    // Whether an exec of an object of this class runs an event loop: a loop class's does, or one of a class
    // of the sources that derives from one and has no exec of its own (one it has is followed as a call);
    // another library class's does not. An object whose class cannot be told counts as waiting.
    auto execRunsLoop = [&](const QString& cls) {
        if (cls.isEmpty() || kLoopClasses.contains(cls)) return true;
        if (!isClass(cls)) return false;
        const QSet<QString> line = lineage(cls);
        const bool ownExec = std::any_of(fns.begin(), fns.end(), [&](const Function& f) {
            return f.shortName == QLatin1String("exec") && line.contains(f.cls);
        });
        return !ownExec && std::any_of(line.begin(), line.end(),
                                       [&](const QString& c) { return kLoopClasses.contains(c); });
    };
    // The execs in a function that run an event loop: obj.exec(), ptr->exec(), Class::exec(), and a plain
    // exec() in a member of a dialog. The object's class is read from its declaration in the function
    // before the call, or else in the function's file and its class's header.
    auto execWaits = [&](const Function& f) {
        QList<Wait> found;
        static const QRegularExpression exec(QStringLiteral("\\bexec\\s*\\("));
        for (auto it = exec.globalMatch(f.body); it.hasNext();) {
            const auto m = it.next();
            const int pos = int(m.capturedStart(0));
            int b = pos;
            while (b > 0 && f.body[b - 1].isSpace())
                --b;
            QString cls, on;
            if (b >= 2 && f.body.mid(b - 2, 2) == QLatin1String("::")) {
                cls = wordBefore(f.body, b - 2);
                on = cls + QLatin1String("::");
            } else if ((b >= 1 && f.body[b - 1] == QLatin1Char('.')) ||
                       (b >= 2 && f.body.mid(b - 2, 2) == QLatin1String("->"))) {
                const int dot = f.body[b - 1] == QLatin1Char('.') ? b - 1 : b - 2;
                on = wordBefore(f.body, dot);
                int e = dot;
                while (e > 0 && f.body[e - 1].isSpace())
                    --e;
                if (on.isEmpty() || e - on.size() <= 0 || !isWordChar(f.body[e - 1]))
                    cls.clear(); // the outcome of an expression: its class cannot be told
                else if (on == QLatin1String("this"))
                    cls = f.cls;
                else {
                    cls = declaredClass(on, f.body.left(pos));
                    if (cls.isEmpty())
                        cls = declaredClass(on, sources.code.value(sources.classFile.value(f.cls)) +
                                                    QLatin1Char('\n') + sources.code.value(f.file));
                }
                on += f.body.mid(dot, b - dot);
            } else {
                if (f.cls.isEmpty()) continue; // a free function of that name: a call like any other
                cls = f.cls;
            }
            if (!execRunsLoop(cls)) continue;
            int end = 0;
            parenthesised(f.body, int(m.capturedEnd(0)) - 1, &end);
            found.append({pos, end, on + QStringLiteral("exec"), std::nullopt});
        }
        return found;
    };

    // Who calls whom: each call of a body, with the functions it may reach.
    QList<QSet<int>> callees(fns.size());
    for (int k = 0; k < fns.size(); ++k)
        for (const Call& call : callsOf(fns[k]))
            for (int t : reached(call, fns[k]))
                callees[k].insert(t);

    // The waits of a function's own: card procedures, boxes, waits and the execs that run a loop.
    const QRegularExpression direct(waitPattern(cardProcedures(tree)));
    auto ownWaits = [&](const Function& f) {
        QList<Wait> found = execWaits(f);
        for (auto it = direct.globalMatch(f.body); it.hasNext();) {
            const auto m = it.next();
            int end = 0;
            parenthesised(f.body, int(m.capturedEnd(0)) - 1, &end);
            found.append({int(m.capturedStart(0)), end, m.captured(1), std::nullopt});
        }
        return found;
    };

    // What waits of itself, then whatever calls something that waits, until nothing more is found.
    QSet<int> waiting;
    for (int k = 0; k < fns.size(); ++k) {
        const QList<Wait> own = ownWaits(fns[k]);
        if (own.isEmpty()) continue;
        waiting.insert(k);
        scan.why.insert(k, own.first().what);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (int k = 0; k < fns.size(); ++k) {
            if (waiting.contains(k)) continue;
            for (int t : callees[k]) {
                if (!waiting.contains(t)) continue;
                waiting.insert(k);
                scan.why.insert(k, QStringLiteral("calls ") + fns[t].name);
                grew = true;
                break;
            }
        }
    }

    // Every wait of a function, in order: its own, and its calls of functions that wait.
    auto waitsOf = [&](const Function& f) {
        QList<Wait> found = ownWaits(f);
        QSet<int> at;
        for (const Wait& w : found)
            at.insert(w.pos);
        for (const Call& call : callsOf(f)) {
            if (at.contains(call.pos)) continue;
            QList<int> targets = reached(call, f);
            targets.removeIf([&](int t) { return !waiting.contains(t); });
            if (targets.isEmpty()) continue;
            const bool answers = std::all_of(targets.begin(), targets.end(), [&](int t) {
                return answersForHold(fns[t], isClass(fns[t].cls));
            });
            found.append({call.pos, call.end, QStringLiteral("calls ") + call.name,
                          answers ? outcomeTest(f.body, call.pos) : std::nullopt});
        }
        std::sort(found.begin(), found.end(), [](const Wait& a, const Wait& b) { return a.pos < b.pos; });
        return found;
    };

    scan.waiting = int(waiting.size());
    for (int k : waiting) {
        const Function& f = fns[k];
        if (f.macro) continue;
        scan.waitingNames.append(f.name);
        const QString where =
            QStringLiteral("src/%1:%2: %3 waits (%4)").arg(f.file).arg(f.line).arg(f.name, scan.why.value(k));
        // No constructor waits, held or not: its window's maker runs the wait once the window exists.
        if (!f.cls.isEmpty() && f.shortName == f.cls) {
            scan.failures.append(where + QStringLiteral(" in a constructor"));
            continue;
        }
        // After each wait under its hold, the function asks it before it goes on.
        int heldFrom = 0;
        const QStringList holdsNamed = holdNames(f, isClass(f.cls), &heldFrom);
        if (holdsNamed.isEmpty()) continue;
        // A lambda kept in a variable of the function that asks a hold (if (!allOpen()) ...) asks it.
        QStringList asking;
        for (const Function& l : fns)
            if (l.local && l.home == f.home && asksHold(l.body, holdsNamed))
                asking.append(QStringLiteral("\\b%1\\s*\\(").arg(l.shortName));
        const QRegularExpression asksThroughLambda(asking.isEmpty() ? QStringLiteral("(?!)") : asking.join(QLatin1Char('|')));
        const QList<Wait> waits = waitsOf(f);
        const QList<Block> blocks = blocksOf(f.body);
        for (const Wait& w : waits) {
            if (w.pos < heldFrom || (w.answer && w.answer->isEmpty())) continue;
            const Path path = pathAfter(f.body, blocks, waits, w);
            QStringList asked = holdsNamed;
            if (w.answer) asked.append(*w.answer);
            if (asksHold(path.text + path.loopHead, asked) || asksThroughLambda.match(path.text).hasMatch() ||
                (path.end == PathEnd::End && doesNothingMore(path.text)))
                continue;
            const int line = f.line + int(QStringView(f.body).left(w.pos).count(QLatin1Char('\n')));
            const int then = f.line + int(QStringView(f.body).left(path.at).count(QLatin1Char('\n')));
            const QString goesOn = path.end == PathEnd::NextWait ? QStringLiteral("waits again at line %1")
                                   : path.end == PathEnd::NextTurn
                                       ? QStringLiteral("turns its loop again at line %1")
                                       : QStringLiteral("goes on to its end at line %1");
            scan.failures.append(QStringLiteral("src/%1:%2: %3 waits (%4) and %5 without asking its hold")
                                     .arg(f.file)
                                     .arg(line)
                                     .arg(f.name, w.what, goesOn.arg(then)));
        }
    }

    scan.failures.sort();
    return scan;
}

const SourceTree& programTree() {
    static const SourceTree tree = readTree(testsupport::sourceDir() + QStringLiteral("/src"));
    return tree;
}

const Scan& programScan() {
    static const Scan scan = scanSources(programTree());
    return scan;
}

TEST(HoldRule, TheProgramAsksItsHoldsAfterEachWaitAndWaitsInNoConstructor) {
    ASSERT_GE(cardProcedures(programTree()).size(), 10) << "link/device_link.h declares the card procedures";
    const Scan& scan = programScan();
    ASSERT_GT(scan.functions.size(), 500) << "the sources were read";
    // The scan sees what waits: a card call, a box, a wait, an exec, and a call of a function that waits.
    for (const char* name : {"mainwindow::frmStart::cmdConnect_Click", "service::frmReadEEMon::mnuSave_Click",
                             "shell::toggleAllTestBars", "mainwindow::frmStart::mnuTests_Click",
                             "digitiser::frmAD9888::mnuLRReg_Click"})
        EXPECT_TRUE(scan.waitingNames.contains(QLatin1String(name))) << name << " is not seen to wait";
    std::printf("%d functions, %d wait\n", int(scan.functions.size()), scan.waiting);
    EXPECT_TRUE(scan.failures.isEmpty()) << scan.failures.size() << " waits break the rule:\n"
                                         << qPrintable(scan.failures.join(QLatin1Char('\n')));
}

// Small trees of sources the scan must judge: a link with two card procedures, and an editor window
// whose handlers each case writes.
SourceTree editorTree(const QString& cpp) {
    return {
        {QStringLiteral("link/device_link.h"), QStringLiteral(R"(#pragma once
namespace cardlink {
class DeviceLink {
public:
    bool WriteRegister(int selector, int reg, int value);
    int ReadRegisters(int selector, int count);
};
DeviceLink& deviceLink();
}
)")},
        {QStringLiteral("editor/editor.h"), QStringLiteral(R"(#pragma once
#include "device_link.h"
namespace shell {
class RegisterList : public QDialog {};
class Editor : public QWidget {
public:
    Editor();
    void cmdRead_Click();
    void cmdLoad_Click();
    int readImage(bool always = false);
    bool writeOnChange(int reg, int value);
private:
    RegisterList* rl = nullptr;
    int m_image = 0;
};
}
)")},
        {QStringLiteral("editor/editor.cpp"), QStringLiteral("#include \"editor.h\"\n") + cpp},
    };
}

// A wait reached through a signal (a handler emits, and a connected slot writes to the card) and a wait
// run through a std::function (a window's opening read handed to the registry) have callers that no
// reading of the sources finds for sure; the run time sees those waits where they happen.
TEST(HoldRule, EditsThatBreakTheRuleAreFound) {
    struct Case {
        const char* what;
        const char* cpp;  // editor/editor.cpp after its include line (line 2 on)
        const char* found; // the start of what the scan reports
    };
    const Case cases[] = {
        {"a card write behind a macro, its callee's hold gone", R"(#define CARD_WRITE(...) cardlink::deviceLink().WriteRegister(__VA_ARGS__)
namespace shell {
bool Editor::writeOnChange(int reg, int value) {
    CARD_WRITE(1, reg, value);
    return true;
}
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    writeOnChange(1, 2);
    writeOnChange(2, 3);
}
}
)",
         "src/editor/editor.cpp:10: shell::Editor::cmdLoad_Click waits (calls writeOnChange) and waits again at line 11"},
        {"a macro without arguments", R"(#define WRITE_ZERO cardlink::deviceLink().WriteRegister(1, 0, 0)
namespace shell {
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    WRITE_ZERO;
    m_image = 0;
}
}
)",
         "src/editor/editor.cpp:6: shell::Editor::cmdLoad_Click waits (calls WRITE_ZERO) and goes on to its end"},
        {"the callee's default argument declared in the header only", R"(namespace shell {
int Editor::readImage(bool always) {
    const WindowHold hold(this);
    const int first = cardlink::deviceLink().ReadRegisters(1, 8);
    if (!hold || !always) return first;
    return cardlink::deviceLink().ReadRegisters(1, 16);
}
void Editor::cmdRead_Click() {
    const WindowHold hold(this);
    m_image = readImage();
    cardlink::deviceLink().WriteRegister(1, 2, m_image);
}
}
)",
         "src/editor/editor.cpp:11: shell::Editor::cmdRead_Click waits (calls readImage) and waits again at line 12"},
        {"a dialog's exec whatever its variable's name", R"(namespace shell {
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    rl->exec();
    m_image = 0;
}
}
)",
         "src/editor/editor.cpp:5: shell::Editor::cmdLoad_Click waits (rl->exec) and goes on to its end"},
        {"a local dialog's exec", R"(namespace shell {
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    auto* choice = new QInputDialog(this);
    choice->exec();
    cardlink::deviceLink().WriteRegister(1, 2, choice->intValue());
}
}
)",
         "src/editor/editor.cpp:6: shell::Editor::cmdLoad_Click waits (choice->exec) and waits again at line 7"},
        {"no ask after the second wait", R"(namespace shell {
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    cardlink::deviceLink().WriteRegister(1, 2, 3);
    if (!hold) return;
    cardlink::deviceLink().WriteRegister(1, 3, 4);
    m_image = 1;
    cardlink::deviceLink().WriteRegister(1, 4, 5);
    if (!hold) return;
    m_image = 2;
}
}
)",
         "src/editor/editor.cpp:7: shell::Editor::cmdLoad_Click waits (WriteRegister) and waits again at line 9"},
        {"no ask inside a loop that waits", R"(namespace shell {
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    for (int reg = 0; reg < 4; ++reg)
        cardlink::deviceLink().WriteRegister(1, reg, 0);
    if (!hold) return;
    m_image = 0;
}
}
)",
         "src/editor/editor.cpp:6: shell::Editor::cmdLoad_Click waits (WriteRegister) and turns its loop again"},
        {"a wait in a constructor", R"(namespace shell {
Editor::Editor() {
    m_image = cardlink::deviceLink().ReadRegisters(1, 8);
}
}
)",
         "src/editor/editor.cpp:3: shell::Editor::Editor waits (ReadRegisters) in a constructor"},
    };
    for (const Case& c : cases) {
        const Scan scan = scanSources(editorTree(QString::fromUtf8(c.cpp)));
        EXPECT_TRUE(std::any_of(scan.failures.begin(), scan.failures.end(),
                                [&](const QString& f) { return f.startsWith(QLatin1String(c.found)); }))
            << c.what << ": expected " << c.found << "\nfound:\n"
            << qPrintable(scan.failures.join(QLatin1Char('\n')));
    }
}

TEST(HoldRule, HandlersThatAskAfterEachWaitPass) {
    const char* const cases[] = {
        // Asked after each wait: in the wait's own test, in each branch, and by testing the outcome of a
        // callee that answers for its hold.
        R"(namespace shell {
bool Editor::writeOnChange(int reg, int value) {
    const WindowHold hold(this);
    cardlink::deviceLink().WriteRegister(1, reg, value);
    return hold.isOpen();
}
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    if (!writeOnChange(1, 2) || !hold) return;
    if (m_image > 0) {
        cardlink::deviceLink().WriteRegister(1, 3, 4);
        if (!hold) return;
    } else {
        m_image = cardlink::deviceLink().ReadRegisters(1, 8);
        if (!hold) return;
    }
    for (int reg = 0; reg < 4; ++reg)
        if (!writeOnChange(reg, 0)) return;
    switch (m_image) {
    case 1:
        writeOnChange(5, 1);
        break;
    default:
        writeOnChange(5, 0);
    }
}
}
)",
        // The wait is the last thing done: returned, or followed by the other branch and closing braces.
        R"(namespace shell {
int Editor::readImage(bool always) {
    const WindowHold hold(this);
    m_image = 0;
    return cardlink::deviceLink().ReadRegisters(1, always ? 16 : 8);
}
void Editor::cmdRead_Click() {
    const WindowHold hold(this);
    if (m_image == 0)
        cardlink::deviceLink().WriteRegister(1, 2, 3);
    else {
        m_image = readImage();
        if (!hold) return;
        cardlink::deviceLink().WriteRegister(1, 3, m_image);
    }
}
}
)",
        // Another library class's exec runs no event loop: a database query's.
        R"(namespace shell {
void Editor::cmdLoad_Click() {
    const WindowHold hold(this);
    QSqlQuery dialogQuery;
    dialogQuery.exec();
    m_image = 1;
    dialogQuery.exec();
    cardlink::deviceLink().WriteRegister(1, 2, 3);
}
}
)",
    };
    for (const char* cpp : cases) {
        const Scan scan = scanSources(editorTree(QString::fromUtf8(cpp)));
        EXPECT_GT(scan.waiting, 0);
        EXPECT_TRUE(scan.failures.isEmpty())
            << cpp << "\nfound:\n" << qPrintable(scan.failures.join(QLatin1Char('\n')));
    }
}

} // namespace
