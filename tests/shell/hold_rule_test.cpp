// The hold rule kept everywhere: every function of the program that waits (a card call, a box, a nested
// event loop) holds its window, or is one of the few that need not, each named below with the reason.
//
// The check reads the sources under src/ and finds the function definitions in them by their braces. A
// function waits when its body calls a card procedure of the link (the PascalCase procedures declared in
// device_link.h), shows a box, runs an event loop or a wait, or calls (by name) a function that waits.
// A function that waits passes when
// - it takes a WindowHold in a variable (a member function on its own window, any other function on
//   the window it works on) and asks it after its first wait (!hold, hold.isOpen(), if (hold),
//   hold && ..., ... && hold), unless that wait is the last thing it does (returned, or followed only by
//   closing braces, the other branches of its if or switch, or a return of a constant), or
// - it is a box or the link: the boxes (shell/dialogs.cpp) and the link (src/link/) know no window of
//   their own to hold (a box goes with the window it is shown for); the windows that call them hold
//   theirs, which this check asks of them, or
// - it is only ever called from functions under a hold (a helper of held handlers), or
// - its whole body is one statement making one call, no loop (it forwards to a handler; nothing of it
//   runs after the wait), or
// - it is on the list below, with the reason it needs no hold.
// No constructor waits, held or not: its window's maker runs the wait (holding), once the window exists.
// A call reaches the functions of its name that it could: X::f those of X, obj.f any class's, a plain f
// those of the caller's class and its bases and the free ones, each only with a fitting number of
// arguments and only where the caller's file includes its declaration. Where that leaves several, all
// count, which can only ask for more holds. A function handed on (a member pointer given to a connection,
// a lambda given to a timer) has a caller the check cannot see, so it counts as called from where it is
// handed on, which holds nothing: it must hold of itself.

#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// A function definition found in the sources.
struct Function {
    QString file; // relative to src/
    int line = 0;
    QString name;      // with its namespaces and class: shell::frmStart::cmdConnect_Click
    QString shortName; // the last part
    QString cls;       // the class it is a member of (its name's part before the last, when a class)
    int minArgs = 0;   // how many arguments a call gives it
    int maxArgs = 0;
    QString body;       // between its braces, comments and texts blanked
    QString home;       // the function written in the file that it is, or that holds it when it is a lambda
    bool local = false; // a lambda kept in a local variable of its home, called by that name there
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
};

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
            f.maxArgs = params.contains(QLatin1String("...")) ? 99 : int(params.size());
            f.minArgs = int(std::count_if(params.begin(), params.end(), [](const QString& p) {
                return !p.contains(QLatin1Char('=')) && p != QLatin1String("...");
            }));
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
        call.args = int(topLevelParts(parenthesised(body, int(m.capturedEnd(0)) - 1)).size());
        calls.append(call);
    }
    return calls;
}

// The card procedures of the link: the PascalCase member functions that device_link.h declares.
QStringList cardProcedures(const QString& src) {
    QFile f(src + QStringLiteral("/link/device_link.h"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString code = codeOnly(QString::fromUtf8(f.readAll()));
    static const QRegularExpression decl(
        QStringLiteral("\\n\\s+[\\w:<>]+\\s+([A-Z]\\w*)\\s*\\([^;{]*\\)\\s*;"));
    QStringList names;
    for (auto it = decl.globalMatch(code); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

// What makes a function wait of itself: a card procedure, a box, an event loop or a wait.
QString waitPattern(const QStringList& procedures) {
    const QStringList boxes{QStringLiteral("showMessage"),  QStringLiteral("showEndingMessage"),
                            QStringLiteral("showInput"),    QStringLiteral("showOpenFile"),
                            QStringLiteral("showSaveFile"), QStringLiteral("showPrinterDialog")};
    const QStringList waits{QStringLiteral("waitWithoutUserInput"), QStringLiteral("processEvents"),
                            QStringLiteral("pause")};
    // A dialog's or an event loop's exec (a database query's is none).
    const QString exec =
        QStringLiteral("\\b\\w*(?:box|Box|dialog|Dialog|loop|Loop)\\s*(?:\\.|->)\\s*exec\\s*\\(");
    return QStringLiteral("\\b(%1)\\s*\\(|\\bQEventLoop\\b|%2")
        .arg((procedures + boxes + waits).join(QLatin1Char('|')), exec);
}

// Functions that wait without a hold of their own, and why they need none. None of them is a window's.
struct Allowed {
    const char* name;
    const char* reason;
};
const Allowed kAllowed[] = {
    // The program's start and end: Program owns the main window (and the main loop); it outlives every
    // wait here, and what the waits close is the other windows.
    {"main", "runs the program"},
    {"shell::Program::exec", "starts the program up and runs its main loop"},
    {"shell::Program::startUp", "owns the main window it makes and asks the card about"},
    {"shell::Program::runMainLoop", "the main loop, then every window's close"},
    // The main loop is no window: the main window it serves is the program's and outlives it, and a
    // closed main window ends the loop (Exit sets ExitRequested and Connected to false).
    {"shell::MainLoop::run", "the main loop's own event loop"},
    {"shell::MainLoop::timerPass", "a pass of the main loop"},
    {"shell::MainLoop::serve", "the idle service of a pass"},
    {"shell::MainLoop::syncCycle", "the Sync cycle of the main window"},
    {"shell::MainLoop::keepAlive", "the keep-alive check"},
    {"shell::MainLoop::pause", "a pause of the main loop's passes"},
    // The main window's pause is static: a pause of the link's clock, no window's; what runs after it
    // is its callers', each checked itself.
    {"mainwindow::frmStart::pause", "a pause of the link's clock"},
    {"shell::MainLoop::handleError", "the link's error path: says the program ends, closes the windows"},
};

struct Scan {
    QList<Function> functions;
    QHash<int, QString> why; // a waiting function -> what it waits on
    QStringList waitingNames;
    QStringList failures;
    QStringList staleAllowed; // listed names that wait no more (or are gone)
    int waiting = 0;
    int waitingWithoutHold = 0;
};

// The holds a function takes, by the names of their variables: a member function (or a lambda in one)
// on its own window, any other function on whichever window it works on.
QStringList holdNames(const Function& f, bool member) {
    static const QRegularExpression hold(
        QStringLiteral("\\bWindowHold\\s*(?:<[^>]*>)?\\s*(\\w+)\\s*[({]\\s*([^)}]*?)\\s*[)}]"));
    QStringList names;
    for (auto it = hold.globalMatch(f.body); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(2).isEmpty() && (!member || m.captured(2) == QLatin1String("this")))
            names.append(m.captured(1));
    }
    return names;
}

bool holds(const Function& f, bool member) {
    return !holdNames(f, member).isEmpty();
}

// Whether the body asks one of its holds, from pos on, whether the window is still open: !hold,
// hold.isOpen(), if (hold), hold && ..., ... && hold (or the same with ||, or hold ? ...).
bool asksHold(const QString& body, int pos, const QStringList& names) {
    for (const QString& name : names) {
        const QString n = QRegularExpression::escape(name);
        const QRegularExpression ask(
            QStringLiteral("!\\s*%1\\b|\\b%1\\s*\\.\\s*isOpen\\s*\\(|\\b(?:if|while)\\s*\\(\\s*%1\\s*\\)|"
                           "\\b%1\\s*(?:&&|\\|\\||\\?)|(?:&&|\\|\\|)\\s*%1\\b(?!\\s*(?:\\.|->))")
                .arg(n));
        if (ask.match(body, pos).hasMatch()) return true;
    }
    return false;
}

// Whether the wait at pos is the last the function does, outside any loop: it is returned, or what
// follows its statement is only closing braces and the alternatives of an if or a switch it is in (else
// and one statement; break and the other cases of one statement each), up to the function's end or a
// return of a constant. Nothing of the function runs after the wait, so its hold
// has nothing to ask (the hold still keeps the window, and the event it serves, through the wait).
bool waitsLast(const QString& body, int pos) {
    static const QRegularExpression loop(QStringLiteral("\\b(?:for|while|do)\\b"));
    if (loop.match(body).hasMatch()) return false;
    int close = -1;
    parenthesised(body, int(body.indexOf(QLatin1Char('('), pos)), &close);
    const int end = int(body.indexOf(QLatin1Char(';'), close));
    if (end < 0) return false;
    static const QRegularExpression rest(
        QStringLiteral("^(?:[\\s}]|\\belse\\b[^;{]*(?:\\{\\}[^;{]*)*;|"
                       "\\bbreak\\s*;(?:\\s*\\b(?:case\\s+[\\w:]+|default)\\s*:(?!:)[^;{}]*;)*)*"
                       "(?:$|return\\s*(?:true|false)?\\s*;)"));
    static const QRegularExpression returned(QStringLiteral("\\breturn\\s+[\\w:.>-]*$"));
    return returned.match(QStringView(body).left(pos)).hasMatch() ||
           rest.match(QStringView(body).mid(end + 1)).hasMatch();
}

// A function whose whole body is one statement making one call (perhaps returned, perhaps under an if
// that calls nothing itself), no loop: nothing of it runs after the wait, so it has nothing to hold;
// what it calls is checked itself.
bool isForwarder(const Function& f) {
    const QString body = f.body.simplified();
    if (body.count(QLatin1Char(';')) != 1 || !body.endsWith(QLatin1String(");")) ||
        body.contains(QLatin1Char('{')))
        return false;
    static const QRegularExpression loop(QStringLiteral("\\b(?:for|while|do)\\b"));
    if (loop.match(body).hasMatch() || callsIn(body).size() != 1) return false;
    int depth = 0;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char('=') && depth == 0)
            return false; // something is set after the call
    }
    return true;
}

Scan scanSources(const QString& src) {
    Sources sources;
    QHash<QString, QStringList> includes; // file -> the names it includes
    QHash<QString, QString> byFileName;   // file name -> the file
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll());
        const QString file = path.mid(src.size() + 1);
        static const QRegularExpression include(QStringLiteral("#\\s*include\\s*\"([^\"]+)\""));
        for (auto m = include.globalMatch(text); m.hasNext();)
            includes[file].append(m.next().captured(1).section(QLatin1Char('/'), -1));
        byFileName.insert(file.section(QLatin1Char('/'), -1), file);
        const QString code = codeOnly(text);
        sources.code.insert(file, code);
        collectFunctions(file, code, 0, int(code.size()), {}, {}, sources);
    }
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
    // The functions a call in caller may reach: of that name and taking that many arguments; X::name
    // those of X, obj.name any class's member, a plain name the caller's class's (or its bases') or a
    // free function.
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
    auto reached = [&](const Call& call, const Function& caller) {
        QList<int> found;
        for (int k : byName.value(call.name)) {
            const Function& f = fns[k];
            if (call.args < f.minArgs || call.args > f.maxArgs || !visible(f, caller.file)) continue;
            bool fits;
            if (f.local)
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

    // Who calls whom: each call of a body, with the functions it may reach; and who hands a member
    // pointer on (&X::name, to a connection), which makes that function a handler called from elsewhere.
    QList<QSet<int>> callees(fns.size()), pointers(fns.size());
    for (int k = 0; k < fns.size(); ++k) {
        for (const Call& call : callsIn(fns[k].body))
            for (int t : reached(call, fns[k]))
                callees[k].insert(t);
        static const QRegularExpression pointer(
            QStringLiteral("&\\s*((?:\\w+\\s*::\\s*)*)(\\w+)\\b(?!\\s*\\()"));
        for (auto m = pointer.globalMatch(fns[k].body); m.hasNext();) {
            const auto p = m.next();
            for (int t : byName.value(p.captured(2)))
                if (!p.captured(1).isEmpty() || fns[t].cls == fns[k].cls) pointers[k].insert(t);
        }
    }

    // What waits of itself, then whatever calls something that waits, until nothing more is found.
    const QRegularExpression direct(waitPattern(cardProcedures(src)));
    QSet<int> waiting;
    for (int k = 0; k < fns.size(); ++k) {
        const auto m = direct.match(fns[k].body);
        if (!m.hasMatch()) continue;
        waiting.insert(k);
        scan.why.insert(k, m.captured(0).simplified());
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
    QHash<int, QList<int>> users;
    for (int k = 0; k < fns.size(); ++k)
        for (int t : callees[k] + pointers[k])
            if (t != k) users[t].append(k);

    // Under a hold: a function that takes one, or one called only from functions under a hold.
    QSet<int> held;
    for (int k = 0; k < fns.size(); ++k)
        if (holds(fns[k], isClass(fns[k].cls))) held.insert(k);
    for (bool grew = true; grew;) {
        grew = false;
        for (int k : waiting) {
            if (held.contains(k)) continue;
            const QList<int> by = users.value(k);
            if (by.isEmpty() || !std::all_of(by.begin(), by.end(), [&](int u) { return held.contains(u); }))
                continue;
            held.insert(k);
            grew = true;
        }
    }

    // Where a waiting function first waits: its first wait of its own, or its first call of a function
    // that waits.
    auto firstWait = [&](int k) {
        const Function& f = fns[k];
        const auto own = direct.match(f.body);
        int first = own.hasMatch() ? int(own.capturedStart(0)) : int(f.body.size());
        for (const Call& call : callsIn(f.body)) {
            if (call.pos >= first) continue;
            const QList<int> targets = reached(call, f);
            if (std::any_of(targets.begin(), targets.end(), [&](int t) { return waiting.contains(t); }))
                first = call.pos;
        }
        return first;
    };

    QHash<QString, QString> allowed;
    for (const Allowed& a : kAllowed)
        allowed.insert(QString::fromLatin1(a.name), QString::fromLatin1(a.reason));
    scan.waiting = int(waiting.size());
    for (int k : waiting) {
        const Function& f = fns[k];
        scan.waitingNames.append(f.name);
        if (!holds(f, isClass(f.cls))) ++scan.waitingWithoutHold;
        const QString where =
            QStringLiteral("src/%1:%2: %3 waits (%4)").arg(f.file).arg(f.line).arg(f.name, scan.why.value(k));
        if (!f.cls.isEmpty() && f.shortName == f.cls) {
            scan.failures.append(where + QStringLiteral(" in a constructor"));
            continue;
        }
        const QStringList holdsNamed = holdNames(f, isClass(f.cls));
        if (!holdsNamed.isEmpty()) {
            // It holds: it asks its hold after its first wait, unless that wait ends it.
            const int first = firstWait(k);
            if (!asksHold(f.body, first, holdsNamed) && !waitsLast(f.body, first))
                scan.failures.append(where + QStringLiteral(" and never asks its hold after it"));
            continue;
        }
        const bool passes = held.contains(k) || f.file.startsWith(QLatin1String("link/")) ||
                            f.file == QLatin1String("shell/dialogs.cpp") || allowed.contains(f.name) ||
                            isForwarder(f);
        if (!passes) scan.failures.append(where + QStringLiteral(" without a WindowHold"));
    }
    for (auto a = allowed.constBegin(); a != allowed.constEnd(); ++a)
        if (!scan.waitingNames.contains(a.key())) scan.staleAllowed.append(a.key());
    scan.failures.sort();
    return scan;
}

TEST(HoldRule, EveryFunctionThatWaitsHoldsItsWindow) {
    const QString src = testsupport::sourceDir() + QStringLiteral("/src");
    ASSERT_GE(cardProcedures(src).size(), 10) << "device_link.h declares the card procedures";
    const Scan scan = scanSources(src);
    ASSERT_GT(scan.functions.size(), 500) << "the sources were read";
    std::printf("%d functions, %d wait, %d of them without a hold; %d fail the rule\n",
                int(scan.functions.size()), scan.waiting, scan.waitingWithoutHold, int(scan.failures.size()));
    // The scan sees what waits: a card call, a box, a wait, and a call of a function that waits.
    for (const char* name : {"mainwindow::frmStart::cmdConnect_Click", "service::frmReadEEMon::mnuSave_Click",
                             "shell::toggleAllTestBars", "mainwindow::frmStart::mnuTests_Click"})
        EXPECT_TRUE(scan.waitingNames.contains(QLatin1String(name))) << name << " is not seen to wait";
    EXPECT_TRUE(scan.failures.isEmpty()) << scan.failures.size() << " functions break the rule:\n"
                                         << qPrintable(scan.failures.join(QLatin1Char('\n')));
    EXPECT_TRUE(scan.staleAllowed.isEmpty())
        << "listed as waiting without a hold, but they do not wait (or are gone): "
        << qPrintable(scan.staleAllowed.join(QLatin1String(", ")));
}

} // namespace
