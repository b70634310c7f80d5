#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>

namespace testsupport {

// The build directory (where the program and the files shipped beside it live).
QString buildDir();
// The source tree's root.
QString sourceDir();

// Processes events until done() holds; false when timeoutMs passed first.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);

// A byte string from byte values.
QByteArray bytes(std::initializer_list<int> values);

} // namespace testsupport
