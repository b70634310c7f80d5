#include "settings_store.h"

#include "value_conversions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace shell {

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

void SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
    m_user->setValue(keyOf(section, key), value);
    m_user->sync();
}

QString SettingsStore::userFilePath() const {
    return m_user->fileName();
}

PortSetting SettingsStore::port() const {
    const QString text = value(QStringLiteral("StartUp"), QStringLiteral("PORT")).trimmed();
    if (text.isEmpty() || !cardlink::ReadsAsNumber(text)) return {};
    // The range holds for the whole number the text rounds to (halves to even: .5 is 0).
    const qint64 port = cardlink::RoundHalfEven(cardlink::LeadingNumber(text));
    if (port < 1 || port > 32767) return {};
    return {true, static_cast<int>(port)};
}

void SettingsStore::storePort(int port) {
    setValue(QStringLiteral("StartUp"), QStringLiteral("PORT"), QString::number(port));
}

QString SettingsStore::devicePath(int port) const {
    QString pattern =
        value(QStringLiteral("StartUp"), QStringLiteral("PortDevice"), QStringLiteral("/dev/ttyUSB%1"));
    if (!pattern.contains(QLatin1String("%1"))) return pattern;
    return pattern.arg(port);
}

std::optional<TwipsPosition> SettingsStore::windowPosition(const QString& section) const {
    return parsePosition(value(section, QStringLiteral("Layout")));
}

void SettingsStore::storeWindowPosition(const QString& section, TwipsPosition position) {
    setValue(section, QStringLiteral("Layout"), formatPosition(position));
}

QString SettingsStore::databaseKey() const {
    return value(QStringLiteral("Database"), QStringLiteral("Key"));
}

QString SettingsStore::accessCodeHash(const QString& name) const {
    return value(QStringLiteral("AccessCodes"), name);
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
