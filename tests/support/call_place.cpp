#include "call_place.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace cardlink {

namespace {

// Deep enough to reach a handler beneath the toolkit's frames of a modal window's showing.
constexpr int kStackDepth = 128;
// How long addr2line may take over the executable's debugging information.
constexpr int kAddr2lineMs = 20000;

QString demangled(const char* name) {
    if (name == nullptr) return {};
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromLocal8Bit(status == 0 && readable ? readable.get() : name);
}

// The address as the executable's file numbers it: a return address less one (inside the call), less
// the load bias of a position-independent executable.
quintptr fileAddress(quintptr frame) {
    Dl_info info{};
    link_map* map = nullptr;
    const int found =
        dladdr1(reinterpret_cast<void*>(frame), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP);
    return found == 0 || map == nullptr ? frame - 1 : frame - 1 - map->l_addr;
}

// The exported function that holds the address, with the address's offset in the executable.
QString exportedName(quintptr frame) {
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    const QString offset = QStringLiteral("+0x%1").arg(fileAddress(frame), 0, 16);
    const int found =
        dladdr1(reinterpret_cast<void*>(frame), &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT);
    if (found == 0) return QStringLiteral("?? (%1)").arg(offset);
    const auto start = reinterpret_cast<quintptr>(info.dli_saddr);
    // The nearest exported symbol below a function of internal linkage is another function.
    const quintptr at = frame - 1;
    if (info.dli_sname == nullptr || symbol == nullptr || at < start || at >= start + symbol->st_size)
        return QStringLiteral("?? (the program %1)").arg(offset);
    return QStringLiteral("%1 (the program %2)").arg(demangled(info.dli_sname), offset);
}

QString fromSourceTree(const QString& file) {
    const QString clean = QDir::cleanPath(file);
    qsizetype top = -1;
    for (const char* folder : {"/src/", "/tests/", "/tools/"})
        top = std::max(top, clean.lastIndexOf(QLatin1String(folder)));
    return top < 0 ? clean : clean.mid(top + 1);
}

// "function at file:line" for each frame, the functions inlined there on lines of their own; empty when
// addr2line is missing or fails.
QStringList linesOf(const QList<quintptr>& frames) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("addr2line"));
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // Without addresses it would read them from its input.
    if (tool.isEmpty() || executable.isEmpty() || frames.isEmpty()) return {};
    // Each address with its function, demangled, and the functions inlined there; one line each.
    QStringList arguments =
        QStringList{QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("-i")};
    arguments << QStringLiteral("-C") << QStringLiteral("-e") << executable;
    for (quintptr frame : frames)
        arguments << QStringLiteral("0x%1").arg(fileAddress(frame), 0, 16);
    QProcess addr2line;
    addr2line.start(tool, arguments, QIODevice::ReadOnly);
    if (!addr2line.waitForFinished(kAddr2lineMs) || addr2line.exitStatus() != QProcess::NormalExit ||
        addr2line.exitCode() != 0) {
        addr2line.kill();
        addr2line.waitForFinished();
        return {};
    }
    // One group a frame: "0x…: function at file:line", then " (inlined by) function at file:line" lines.
    QStringList groups;
    for (const QString& line :
         QString::fromLocal8Bit(addr2line.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        QString text = line;
        text.remove(QRegularExpression(QStringLiteral(" \\(discriminator \\d+\\)$")));
        if (text.startsWith(QLatin1String("0x"))) {
            groups << text.mid(text.indexOf(QLatin1String(": ")) + 2);
        } else if (text.startsWith(QLatin1String(" (inlined by) ")) && !groups.isEmpty()) {
            groups.last() += QStringLiteral("\n    inlined in ") + text.mid(14);
        }
    }
    if (groups.size() != frames.size()) return {};
    // The program's own files from the top of its source tree, whichever folder it was built in.
    static const QRegularExpression path(QStringLiteral(" at (\\S+):"));
    for (QString& group : groups) {
        QRegularExpressionMatchIterator it = path.globalMatch(group);
        QList<QRegularExpressionMatch> matches;
        while (it.hasNext())
            matches.prepend(it.next());
        for (const QRegularExpressionMatch& m : matches)
            group.replace(m.capturedStart(1), m.capturedLength(1), fromSourceTree(m.captured(1)));
    }
    return groups;
}

} // namespace

[[gnu::noinline]] QList<quintptr> ownCallStack(int skip, int count) {
    // Walked by the unwinder itself: a sanitizer's stand-in for backtrace() adds frames of its own.
    struct Walk {
        quintptr frames[kStackDepth];
        int depth = 0;
    } walk;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) {
            auto* w = static_cast<Walk*>(data);
            if (w->depth == kStackDepth) return _URC_END_OF_STACK;
            w->frames[w->depth++] = _Unwind_GetIP(context);
            return _URC_NO_REASON;
        },
        &walk);
    QList<quintptr> frames;
    // The executable: the object that holds this file's own data.
    static const char self = 0;
    Dl_info program{};
    if (dladdr(&self, &program) == 0) return frames;
    // frames[0] is this function.
    for (int i = 1; i < walk.depth && frames.size() < count; ++i) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(walk.frames[i]), &info) == 0 ||
            info.dli_fbase != program.dli_fbase)
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        frames << walk.frames[i];
    }
    return frames;
}

QString describeCallStack(const QList<quintptr>& frames) {
    // Each address is described once for the program's run: the frames not met before go to one
    // addr2line together, which reads the executable's debugging information anew each time it starts.
    static QHash<quintptr, QString> described;
    QList<quintptr> unknown;
    for (quintptr frame : frames)
        if (!described.contains(frame) && !unknown.contains(frame)) unknown << frame;
    if (!unknown.isEmpty()) {
        const QStringList lines = linesOf(unknown);
        for (qsizetype i = 0; i < unknown.size(); ++i) {
            // A frame the debugging information does not know ("?? ??:0") keeps its exported name.
            const bool known = !lines.isEmpty() && !lines.at(i).startsWith(QLatin1String("??"));
            described.insert(unknown.at(i), known ? lines.at(i) : exportedName(unknown.at(i)));
        }
    }
    QStringList text;
    for (quintptr frame : frames)
        text << described.value(frame);
    return text.join(QLatin1Char('\n'));
}

} // namespace cardlink
