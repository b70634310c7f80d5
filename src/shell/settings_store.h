#pragma once

// The per-user settings: the serial port number, the device path pattern that maps it to a port,
// the window positions, and the values whose defaults ship beside the program (the database key and
// the access codes). The user's file ($XDG_CONFIG_HOME/Trivelm/Trivelm.ini) overrides the defaults
// file "trivelm-defaults.ini" in the program's folder.

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace shell {

inline constexpr char kDefaultsFileName[] = "trivelm-defaults.ini";
inline constexpr int kDefaultPort = 5;

// A window position in twips.
struct TwipsPosition {
    int left = 0;
    int top = 0;
    bool operator==(const TwipsPosition&) const = default;
};

struct TwipsSize {
    int width = 0;
    int height = 0;
};

// The stored port: `stored` is false when "StartUp"/"PORT" is empty or unusable, and port is then 5.
struct PortSetting {
    bool stored = false;
    int port = kDefaultPort;
};

class SettingsStore {
public:
    // Reads the user's settings and, for missing entries, the defaults file in defaultsDir
    // (the program's folder when empty).
    explicit SettingsStore(const QString& defaultsDir = {});
    ~SettingsStore();
    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) noexcept;

    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    // "StartUp"/"PORT": a whole number from 1 to 32767; anything else counts as not stored.
    PortSetting port() const;
    void storePort(int port);
    // The device path of a port number, from the pattern "StartUp"/"PortDevice" (%1 = the number).
    QString devicePath(int port) const;

    // A window's stored position (section = the window's name, key "Layout"); nothing when the
    // value is empty or malformed.
    std::optional<TwipsPosition> windowPosition(const QString& section) const;
    void storeWindowPosition(const QString& section, TwipsPosition position);

    // The presets database key. Never logged or shown.
    QString databaseKey() const;
    // The stored form ("salt:sha256hex") of an access code; name is "Service" or "Full".
    QString accessCodeHash(const QString& name) const;

    QString userFilePath() const;

private:
    QString m_defaultsPath;
    // Each file is read once per store, not once per value.
    std::unique_ptr<QSettings> m_user;
    std::unique_ptr<QSettings> m_defaults;
};

// The program's one store, made by the program with its defaults folder: every window reads and writes
// its settings here. Without a program (a window on its own), a store over the program folder's
// defaults.
SettingsStore& settings();
// The program's store from now on (none: back to the stand-in).
void setProgramSettings(SettingsStore* store);

// Reads a stored position value "left,top": each number is read as far as it goes and rounded;
// further values are ignored. Nothing when there is no "," or a part does not start with a number.
std::optional<TwipsPosition> parsePosition(const QString& value);
// "left,top" in plain whole numbers.
QString formatPosition(TwipsPosition position);

// Restore rules. `stored` is the parsed value (nothing when empty or malformed); sizes in twips.
// Main window: keep the initial position when nothing is stored; negatives become 0; then the whole
// window is kept on the screen (a window wider than the screen ends with a negative Left).
TwipsPosition restoreMainWindowPosition(std::optional<TwipsPosition> stored, TwipsPosition initial,
                                        TwipsSize screen, TwipsSize window);
// Register editors: as the main window, but at least half of the window stays on the screen.
TwipsPosition restoreEditorPosition(std::optional<TwipsPosition> stored, TwipsPosition initial,
                                    TwipsSize screen, TwipsSize window);
// Single-register dialog: centred when nothing is stored; negatives become 0; pulled back when its
// corner lies within 100 twips of the screen's right or bottom edge or beyond.
TwipsPosition restoreDialogPosition(std::optional<TwipsPosition> stored, TwipsSize screen, TwipsSize window);

// Whether a typed access code matches a stored "salt:sha256hex" (the code is compared upper-cased).
bool accessCodeMatches(const QString& typed, const QString& storedHash);

} // namespace shell
