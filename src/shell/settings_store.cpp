#include "settings_store.h"

#include "value_conversions.h"
#include "whole_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace shell {

Q_LOGGING_CATEGORY(settingsLog, "trivelm.settings")

namespace {
constexpr char kOrganisation[] = "Trivelm";
constexpr char kApplication[] = "Trivelm";

std::unique_ptr<QSettings> userSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation,
                                       kApplication);
}

// A value as text. An unquoted value with a comma (a position typed by hand as -300,200) is read
// as a list; it is the text it was written as.
QString asText(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString keyOf(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}
} // namespace

SettingsStore::SettingsStore(const QString& defaultsDir) {
    const QString dir = defaultsDir.isEmpty() ? QCoreApplication::applicationDirPath() : defaultsDir;
    m_defaultsPath = QDir(dir).filePath(kDefaultsFileName);
    m_user = userSettings();
    m_defaults = std::make_unique<QSettings>(m_defaultsPath, QSettings::IniFormat);
}

namespace {
SettingsStore* g_programSettings = nullptr;
} // namespace

SettingsStore& settings() {
    if (g_programSettings != nullptr) return *g_programSettings;
    static SettingsStore standIn;
    return standIn;
}

void setProgramSettings(SettingsStore* store) {
    g_programSettings = store;
}

SettingsStore::~SettingsStore() = default;
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&&) noexcept = default;

QString SettingsStore::value(const QString& section, const QString& key, const QString& defaultValue) const {
    const QString k = keyOf(section, key);
    if (m_user->contains(k)) return asText(m_user->value(k));
    if (m_defaults->contains(k)) return asText(m_defaults->value(k));
    return defaultValue;
}

std::optional<QString> SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
    std::optional<QString> error = writeUserFile(keyOf(section, key), value);
    if (error) qCWarning(settingsLog) << "The settings are not saved to" << userFilePath() << ":" << *error;
    return error;
}

std::optional<QString> SettingsStore::writeUserFile(const QString& key, const QString& value) {
    // QSettings writes a file's last bytes as it closes the file and does not see when that fails: on a
    // full disk it would leave the user's file empty and report no error. So QSettings only makes the
    // text (in a scratch folder, and it must read back whole), and the user's file is written here, whole
    // or not at all.
    // What another store of the program wrote meanwhile is read first (the stores of one file share
    // what QSettings read of it).
    m_user->sync();
    QMap<QString, QVariant> all;
    for (const QString& k : m_user->allKeys())
        all.insert(k, m_user->value(k));
    all.insert(key, value);

    const QTemporaryDir scratch;
    if (!scratch.isValid()) return scratch.errorString();
    const QString scratchPath = scratch.filePath(QStringLiteral("settings.ini"));
    {
        QSettings text(scratchPath, QSettings::IniFormat);
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            text.setValue(it.key(), it.value());
        text.sync();
    }
    QFile made(scratchPath);
    if (!made.open(QIODevice::ReadOnly)) return made.errorString();
    const QByteArray bytes = made.readAll();
    {
        // Read back from a file of its own: QSettings would answer for the file it wrote from memory. A
        // copy that came out short reads back short.
        const QString checkPath = scratch.filePath(QStringLiteral("check.ini"));
        QFile check(checkPath);
        if (!check.open(QIODevice::WriteOnly) || check.write(bytes) != bytes.size() || !check.flush())
            return check.errorString();
        check.close();
        const QSettings back(checkPath, QSettings::IniFormat);
        bool whole = back.status() == QSettings::NoError && back.allKeys().size() == all.size();
        for (auto it = all.cbegin(); whole && it != all.cend(); ++it)
            whole = back.value(it.key()) == it.value();
        if (!whole) return QStringLiteral("The settings could not be put together in %1").arg(scratch.path());
    }

    const QString path = userFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("The folder %1 could not be made").arg(QFileInfo(path).absolutePath());
    const QDateTime before = QFileInfo(path).lastModified();
    if (std::optional<QString> error = cardlink::writeWholeFile(path, bytes)) return error;
    // A new file is the user's only, as QSettings makes it (a replaced one keeps its permissions).
    if (!before.isValid()) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // A reader of this file in the program (QSettings keeps what it read and reads again when the file's
    // size or its time to the millisecond changed) must see the new file even when it has the old one's
    // size and was written within the same millisecond.
    QFile written(path);
    if (before.isValid() && QFileInfo(path).lastModified() == before && written.open(QIODevice::ReadOnly))
        written.setFileTime(before.addMSecs(1), QFileDevice::FileModificationTime);
    m_user->sync();
    return std::nullopt;
}

QString SettingsStore::userFilePath() const {
    return m_user->fileName();
}

QString SettingsStore::defaultsFilePath() const {
    return m_defaultsPath;
}

PortSetting SettingsStore::port() const {
    const QString text = value(QStringLiteral("StartUp"), QStringLiteral("PORT")).trimmed();
    if (text.isEmpty() || !cardlink::ReadsAsNumber(text)) return {};
    // The range holds for the whole number the text rounds to (halves to even: .5 is 0).
    const qint64 port = cardlink::RoundHalfEven(cardlink::LeadingNumber(text));
    if (port < 1 || port > 32767) return {};
    return {true, static_cast<int>(port)};
}

std::optional<QString> SettingsStore::storePort(int port) {
    return setValue(QStringLiteral("StartUp"), QStringLiteral("PORT"), QString::number(port));
}

QString SettingsStore::devicePath(int port) const {
    QString pattern =
        value(QStringLiteral("StartUp"), QStringLiteral("PortDevice"), QStringLiteral("/dev/ttyUSB%1"));
    return pattern.replace(QLatin1String("%1"), QString::number(port));
}

std::optional<TwipsPosition> SettingsStore::windowPosition(const QString& section) const {
    return parsePosition(value(section, QStringLiteral("Layout")));
}

void SettingsStore::storeWindowPosition(const QString& section, TwipsPosition position) {
    // A window's place is stored as it closes, often as the program ends, when no box can be shown; a
    // place that could not be stored is only logged (setValue), and the window opens where it did.
    setValue(section, QStringLiteral("Layout"), formatPosition(position));
}

QString SettingsStore::databaseKey() const {
    return asText(m_defaults->value(QStringLiteral("Database/Key")));
}

QString SettingsStore::accessCodeHash(const QString& name) const {
    return asText(m_defaults->value(keyOf(QStringLiteral("AccessCodes"), name)));
}

namespace {
bool isAccessCodeHash(const QString& stored) {
    static const QRegularExpression form(QStringLiteral("^[^:]+:\\s*[0-9A-Fa-f]{64}\\s*$"));
    return form.match(stored).hasMatch();
}
} // namespace

SettingsStore::DefaultsCheck SettingsStore::checkDefaults() const {
    DefaultsCheck check;
    const QFileInfo info(m_defaultsPath);
    if (!info.exists()) {
        check.state = DefaultsCheck::State::Missing;
    } else {
        QFile file(m_defaultsPath);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            check.state = DefaultsCheck::State::Unreadable;
            check.reason = info.isFile() ? file.errorString() : QStringLiteral("it is not a file");
        }
    }
    if (check.state != DefaultsCheck::State::Whole) {
        check.databaseKey = check.serviceCode = check.fullCode = false;
        return check;
    }
    check.databaseKey = !databaseKey().trimmed().isEmpty();
    check.serviceCode = isAccessCodeHash(accessCodeHash(QStringLiteral("Service")));
    check.fullCode = isAccessCodeHash(accessCodeHash(QStringLiteral("Full")));
    if (!check.databaseKey || !check.serviceCode || !check.fullCode) check.state = DefaultsCheck::State::Damaged;
    return check;
}

QString defaultsFileMessage(const QString& path, const SettingsStore::DefaultsCheck& check) {
    using State = SettingsStore::DefaultsCheck::State;
    QString what;
    switch (check.state) {
    case State::Whole:
        return {};
    case State::Missing:
        what = QStringLiteral("is missing");
        break;
    case State::Unreadable:
        what = QStringLiteral("cannot be read (%1)").arg(check.reason);
        break;
    case State::Damaged:
        what = QStringLiteral("is damaged");
        break;
    }
    QStringList codes;
    if (!check.serviceCode) codes << QStringLiteral("the service code");
    if (!check.fullCode) codes << QStringLiteral("the full access code");
    QStringList lost;
    if (!codes.isEmpty())
        lost << codes.join(QStringLiteral(" and ")) + (codes.size() > 1 ? QStringLiteral(" do not work")
                                                                        : QStringLiteral(" does not work"));
    if (!check.databaseKey) lost << QStringLiteral("the presets database cannot be opened");
    return QStringLiteral("The defaults file %1 %2, so %3.").arg(path, what, lost.join(QStringLiteral(" and ")));
}

std::optional<TwipsPosition> parsePosition(const QString& value) {
    const int comma = value.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    const QString left = value.left(comma);
    const QString top = value.mid(comma + 1);
    if (!cardlink::StartsWithNumber(left) || !cardlink::StartsWithNumber(top)) return std::nullopt;
    const double l = cardlink::LeadingNumber(left);
    const double t = cardlink::LeadingNumber(top);
    constexpr double limit = 1e9; // far beyond any screen, and safe to hold in an int
    if (std::abs(l) > limit || std::abs(t) > limit) return std::nullopt;
    return TwipsPosition{static_cast<int>(cardlink::RoundHalfEven(l)),
                         static_cast<int>(cardlink::RoundHalfEven(t))};
}

QString formatPosition(TwipsPosition position) {
    return QString::number(position.left) + QLatin1Char(',') + QString::number(position.top);
}

TwipsPosition restoreMainWindowPosition(std::optional<TwipsPosition> stored, TwipsPosition initial,
                                        TwipsSize screen, TwipsSize window) {
    if (!stored) return initial;
    TwipsPosition p{std::max(stored->left, 0), std::max(stored->top, 0)};
    p.left = std::min(p.left, screen.width - window.width);
    p.top = std::min(p.top, screen.height - window.height);
    return p;
}

TwipsPosition restoreEditorPosition(std::optional<TwipsPosition> stored, TwipsPosition initial,
                                    TwipsSize screen, TwipsSize window) {
    if (!stored) return initial;
    TwipsPosition p{std::max(stored->left, 0), std::max(stored->top, 0)};
    p.left = std::min(p.left, screen.width - window.width / 2);
    p.top = std::min(p.top, screen.height - window.height / 2);
    return p;
}

TwipsPosition restoreDialogPosition(std::optional<TwipsPosition> stored, TwipsSize screen, TwipsSize window) {
    TwipsPosition p =
        stored ? TwipsPosition{std::max(stored->left, 0), std::max(stored->top, 0)}
               : TwipsPosition{(screen.width - window.width) / 2, (screen.height - window.height) / 2};
    if (p.left > screen.width - 100) p.left = screen.width - 500;
    if (p.top > screen.height - 100) p.top = screen.height - 500;
    return p;
}

bool accessCodeMatches(const QString& typed, const QString& storedHash) {
    const int colon = storedHash.indexOf(QLatin1Char(':'));
    if (typed.isEmpty() || colon <= 0) return false;
    const QByteArray salt = storedHash.left(colon).toLatin1();
    const QByteArray expected = storedHash.mid(colon + 1).trimmed().toLower().toLatin1();
    const QByteArray actual =
        QCryptographicHash::hash(salt + typed.toUpper().toUtf8(), QCryptographicHash::Sha256).toHex();
    // Compare every byte so the time taken does not depend on where the first difference lies.
    if (actual.size() != expected.size()) return false;
    unsigned char diff = 0;
    for (int i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace shell
