// Another instance of the program storing settings: stores ROUNDS entries, "<PREFIX><n>" = "<n>" under
// [SECTION] of the user's settings file ($XDG_CONFIG_HOME/Trivelm/Trivelm.ini), each store a store of
// its own, as the program makes them. Writes "started" on its standard output before the first store,
// and each store's failure on its standard error; exits with the number of stores that failed.

#include "settings_store.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: %s DEFAULTS-FOLDER SECTION PREFIX ROUNDS\n", argv[0]);
        return 255;
    }
    std::puts("started");
    std::fflush(stdout);
    int failed = 0;
    for (int n = 0; n < args[4].toInt(); ++n) {
        // A store of its own each time, as a window's close or Connect makes it.
        shell::SettingsStore store(args[1]);
        const std::optional<QString> error =
            store.setValue(args[2], args[3] + QString::number(n), QString::number(n));
        if (error) {
            std::fprintf(stderr, "%d: %s\n", n, qPrintable(*error));
            ++failed;
        }
    }
    return std::min(failed, 254);
}
