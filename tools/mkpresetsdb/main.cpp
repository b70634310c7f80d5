// Builds the default presets database file from the schema and the standard display timings.
//
//   mkpresetsdb SCHEMA_SQL DEFAULT_SETTINGS_INI OUTPUT
//
// The key comes from the [Database] section of the default settings, the file the program itself
// takes its default key from. The key is never printed.

#include "seed.h"

#include <presets_database_builder.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "mkpresetsdb: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: mkpresetsdb SCHEMA_SQL DEFAULT_SETTINGS_INI OUTPUT"));
    const QString schemaPath = args[1];
    const QString settingsPath = args[2];
    const QString outputPath = args[3];

    QFile schemaFile(schemaPath);
    if (!schemaFile.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(schemaPath));
    const QString schema = QString::fromUtf8(schemaFile.readAll());

    if (!QFile::exists(settingsPath)) return fail(QStringLiteral("cannot read %1").arg(settingsPath));
    const QString key =
        QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("Database/Key")).toString();
    if (key.isEmpty()) return fail(QStringLiteral("%1 has no [Database] Key").arg(settingsPath));

    const auto seed = mkpresetsdb::defaultSeed();
    if (!seed) return fail(seed.error());

    // Built beside the target and moved into place, so a failed build never leaves a partial file.
    const QString partPath = outputPath + QStringLiteral(".part");
    QFile::remove(partPath);
    if (const auto built = presetsdb::buildDatabase(partPath, key, schema, *seed); !built)
        return fail(built.error());
    QFile::remove(outputPath);
    if (!QFile::rename(partPath, outputPath)) {
        QFile::remove(partPath);
        return fail(QStringLiteral("cannot write %1").arg(outputPath));
    }
    return 0;
}
