#include "program.h"
#include "program_windows.h"
#include "window_registry.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Trivelm"));
    QCoreApplication::setApplicationName(QStringLiteral("Trivelm"));
    // The main loop decides when the program ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    registerProgramWindows(shell::windowRegistry());
    shell::Program program;
    return program.exec();
}
