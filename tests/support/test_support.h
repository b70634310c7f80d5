#pragma once

#include <QString>

namespace testsupport {

// The build directory (where the program and the files shipped beside it live).
QString buildDir();
// The source tree's root.
QString sourceDir();

} // namespace testsupport
