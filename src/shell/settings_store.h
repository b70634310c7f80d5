#pragma once

// The per-user settings: the serial port number, the device path pattern that maps it to a port and
// the window positions. The user's file ($XDG_CONFIG_HOME/Trivelm/Trivelm.ini) overrides the defaults
// file "trivelm-defaults.ini" in the program's folder. The database key and the access codes belong to
// the installation, not to the user: they are read from the defaults file only.

#include <QString>
#include <QVariant>

#include <functional>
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
    // Stores the value in the user's file at once, under the lock every instance of the program takes
    // for it, where QSettings reads it, and reads it back. The file is replaced whole or not at all: when
    // it cannot be written, or would not give the value back, it and the settings stay as they were, and
    // the answer is the reason (also logged as a warning of "trivelm.settings"). Something other than a
    // file in the lock's place is never opened: the store is refused at once, saying what stands there.
    // Nothing when the value is stored.
    std::optional<QString> setValue(const QString& section, const QString& key, const QString& value);

    // "StartUp"/"PORT": a whole number from 1 to 32767; anything else counts as not stored.
    PortSetting port() const;
    // As setValue.
    std::optional<QString> storePort(int port);
    // The device path of a port number, from the pattern "StartUp"/"PortDevice": each "%1" stands for
    // the number, and nothing else does ("%11" is the number followed by 1).
    QString devicePath(int port) const;

    // A window's stored position (section = the window's name, or a layout section of its own; key
    // "Layout"); nothing when the value is empty or malformed.
    std::optional<TwipsPosition> windowPosition(const QString& section) const;
    // Nothing is written when the stored position puts the window on the same pixels.
    void storeWindowPosition(const QString& section, TwipsPosition position);

    // The presets database key, from the defaults file only. Never logged or shown.
    QString databaseKey() const;
    // The stored form ("salt:sha256hex") of an access code, from the defaults file only; name is
    // "Service" or "Full".
    QString accessCodeHash(const QString& name) const;

    QString userFilePath() const;
    QString defaultsFilePath() const;

    // Removes the new files that a store cut short left beside the user's file, or beside the file a link
    // in its place names (the program was killed as it stored a value), known by the name the program
    // gives them; only under the stores' lock, so none that a running program is writing. Nothing else
    // there is touched: no link, pipe or device, and no file of a name of the user's.
    void removeUnfinishedWrites() const;

    // What the defaults file lacks, for the one message at start-up.
    struct DefaultsCheck {
        enum class State { Whole, Missing, Unreadable, Damaged };
        State state = State::Whole;
        QString reason;            // Unreadable: the system's reason
        bool databaseKey = true;   // it holds a database key (none with a NUL character in it)
        bool databaseKeyNul = false; // the key it holds has a NUL character
        bool serviceCode = true;   // it holds a well-formed service code
        bool fullCode = true;      // it holds a well-formed full code
    };
    DefaultsCheck checkDefaults() const;

private:
    // As setValue; nothing is written where unchanged(the value read now) holds.
    std::optional<QString> store(const QString& section, const QString& key, const QString& value,
                                 const std::function<bool(const QString&)>& unchanged);
    std::optional<QString> writeUserFile(const QString& section, const QString& key, const QString& value,
                                         const std::function<bool(const QString&)>& unchanged);

    QString m_defaultsPath;
    QString m_userPath;
    // Each file is read once per store, not once per value; none when something that is not a file
    // stands in its place. The user's file is only read through m_user, never written by it
    // (writeUserFile writes it whole, and m_user then reads it again).
    std::unique_ptr<QSettings> m_user;
    std::unique_ptr<QSettings> m_defaults;
};

// What to do about a defaults file that is not whole.
inline constexpr char kRestoreDefaultsFile[] =
    "Restore the file from the installation; in a build from source, scripts/run puts it back.";
// What is wrong with a defaults file that is not whole: which file, what does not work without it, and
// the entries at fault. Empty when the file is whole.
QString defaultsFileProblem(const QString& path, const SettingsStore::DefaultsCheck& check);
// The start-up message for a defaults file that is not whole: its problem, then what to do. Empty when
// the file is whole.
QString defaultsFileMessage(const QString& path, const SettingsStore::DefaultsCheck& check);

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

// Whether a typed access code matches a stored "salt:sha256hex" (the code is compared upper-cased; the
// hexadecimal digits may be of either case, and the hash made over the salt as written or in lower case).
bool accessCodeMatches(const QString& typed, const QString& storedHash);

} // namespace shell
