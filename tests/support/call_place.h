#pragma once

// Where a call was made, told readably: the program's own functions on the call stack, each with its
// source file and line (the watchdog names where a test stopped). The test executables export their
// symbols (built with ENABLE_EXPORTS), so that a name is found for each of their functions even without
// the debugging tools; the file and line come from the debugging information through addr2line, where
// the system has it.

#include <QList>
#include <QString>

namespace cardlink {

// The program's own frames on the stack of the caller of ownCallStack, innermost first: frames of the
// system's and the toolkit's libraries left out, the innermost skip of the program's own left out too,
// at most count. Taken cheaply; describeCallStack makes the text.
QList<quintptr> ownCallStack(int skip, int count);

// One line a frame: "function at file:line" (and the functions inlined there, each on a line of its
// own); without addr2line, the exported name and the offset in the executable. Each frame's line is made
// once in a run (one addr2line for the frames a call meets first), so the same frames give the same text.
QString describeCallStack(const QList<quintptr>& frames);

} // namespace cardlink
