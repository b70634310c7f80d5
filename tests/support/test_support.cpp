#include "test_support.h"

#include <QCoreApplication>
#include <QDir>

namespace testsupport {

QString buildDir() {
    const QString dir = qEnvironmentVariable("TRIVELM_BUILD_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

QString sourceDir() {
    return qEnvironmentVariable("TRIVELM_SOURCE_DIR", QDir::currentPath());
}

} // namespace testsupport
