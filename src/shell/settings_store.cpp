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

namespace {

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A section or key name as an INI file holds it: letters, digits, "_", "-" and "." as they are, a slash
// as a backslash, and every other character as %XX or %UXXXX.
QByteArray iniName(QStringView name) {
    QByteArray out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
            u == u'-' || u == u'.')
            out += char(u);
        else if (u == u'/')
            out += '\\';
        else if (u <= 0xFF)
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

// A value as an INI file holds it, read back as exactly this text: UTF-8, with backslashes, quote marks,
// control characters and lone surrogates escaped, a hexadecimal digit right after a \x escape escaped
// too (the escape would take it in), "@" doubled at the start (it marks a typed value), and in quotes
// where a comma would make it a list, a semicolon a comment, or spaces at either end would be dropped.
QByteArray iniValue(const QString& text) {
    QByteArray out;
    if (text.startsWith(QLatin1Char('@'))) out += '@';
    bool afterHexEscape = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (u == u'"' || u == u'\\') {
            out += '\\';
            out += char(u);
            afterHexEscape = false;
        } else if (u < 0x20 || u == 0x7F || (QChar::isSurrogate(u) && !pair) ||
                   (afterHexEscape && isHexDigit(u))) {
            out += "\\x" + QByteArray::number(u, 16);
            afterHexEscape = true;
        } else {
            out += QStringView(text).mid(i, pair ? 2 : 1).toUtf8();
            i += pair ? 1 : 0;
            afterHexEscape = false;
        }
    }
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')) ||
                        text.contains(QLatin1Char('=')) || text.startsWith(QLatin1Char(' ')) ||
                        text.endsWith(QLatin1Char(' '));
    return quoted ? '"' + out + '"' : out;
}

// A key as QSettings looks it up. One that a file written by hand gives otherwise (a line without a name,
// a name with a leading backslash or two in a row, a section without its closing bracket) cannot be
// looked up as it is: it reads as nothing, or as the value of another key.
bool isPlainKey(const QString& key) {
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) &&
           !key.contains(QLatin1String("//"));
}

// The text of an INI file that QSettings reads as exactly these values. A key is "section/name" (the
// name may hold further "/"); a key without "/" belongs to the file's [General] section.
QByteArray iniText(const QMap<QString, QString>& values) {
    QMap<QString, QList<std::pair<QString, QString>>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        sections[slash < 0 ? QString() : it.key().left(slash)].append({it.key().mid(slash + 1), it.value()});
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty()) out += '\n';
        // A section of its own named "General" is marked as not being the file's [General].
        const QByteArray name = iniName(it.key());
        if (it.key().isEmpty())
            out += "[General]\n";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%" + name + "]\n";
        else
            out += '[' + name + "]\n";
        for (const auto& [key, value] : it.value())
            out += iniName(key) + '=' + iniValue(value) + '\n';
    }
    return out;
}

} // namespace

std::optional<QString> SettingsStore::writeUserFile(const QString& key, const QString& value) {
    // QSettings writes a file's last bytes as it closes the file and does not see when that fails: on a
    // full disk it would leave the user's file empty and report no error. So the text is made here, in
    // memory, and the user's file is written whole or not at all beside itself: no other place needs to
    // be writable, and a failure's reason is the user's file's own.
    // What another store of the program wrote meanwhile is read first (the stores of one file share
    // what QSettings read of it). An entry whose key cannot be looked up is left out.
    m_user->sync();
    QMap<QString, QString> all;
    for (const QString& k : m_user->allKeys())
        if (isPlainKey(k)) all.insert(k, asText(m_user->value(k)));
    all.insert(key, value);
    const QByteArray bytes = iniText(all);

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

void SettingsStore::removeUnfinishedWrites() const {
    // The user's file is written as a new file beside it, named after it and six random characters
    // (QSaveFile's own name for it), which takes the old one's place once it is whole. A write cut short
    // (the program killed as it wrote) leaves that new file behind.
    const QFileInfo user(userFilePath());
    const QRegularExpression unfinished(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(user.fileName())));
    const QDir folder = user.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!unfinished.match(name).hasMatch()) continue;
        if (QFile::remove(folder.filePath(name)))
            qCInfo(settingsLog) << "Removed the unfinished settings file" << folder.filePath(name);
        else
            qCWarning(settingsLog) << "The unfinished settings file" << folder.filePath(name)
                                   << "cannot be removed";
    }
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
// The whole form of a stored access code: a salt of 32 hexadecimal digits, a colon, and the SHA-256 of
// salt and code in 64 hexadecimal digits.
bool isAccessCodeHash(const QString& stored) {
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{32}:[0-9A-Fa-f]{64}$"));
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

QString defaultsFileProblem(const QString& path, const SettingsStore::DefaultsCheck& check) {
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
    QString told =
        QStringLiteral("The defaults file %1 %2, so %3.").arg(path, what, lost.join(QStringLiteral(" and ")));
    // A file that is there but damaged: which of its entries are wrong, and the form they must have.
    if (check.state == State::Damaged) {
        if (!check.serviceCode && !check.fullCode)
            told += QStringLiteral("\nThe entries [AccessCodes] Service and Full must each be 32 hexadecimal "
                                   "digits, a colon and 64 hexadecimal digits.");
        else if (!check.serviceCode || !check.fullCode)
            told +=
                QStringLiteral("\nThe entry [AccessCodes] %1 must be 32 hexadecimal digits, a colon and 64 "
                               "hexadecimal digits.")
                    .arg(check.serviceCode ? QStringLiteral("Full") : QStringLiteral("Service"));
        if (!check.databaseKey)
            told += (check.serviceCode && check.fullCode ? QStringLiteral("\n") : QStringLiteral(" ")) +
                    QStringLiteral("The entry [Database] Key must not be empty.");
    }
    return told;
}

QString defaultsFileMessage(const QString& path, const SettingsStore::DefaultsCheck& check) {
    const QString problem = defaultsFileProblem(path, check);
    return problem.isEmpty() ? problem : problem + QLatin1Char('\n') + QLatin1String(kRestoreDefaultsFile);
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
    // The start-up check takes the digits of salt and hash in either case, and so does this: the hash may
    // have been made over the salt as it is written or over its digits in lower case.
    const QByteArray salt = storedHash.left(colon).toLatin1();
    const QByteArray expected = storedHash.mid(colon + 1).trimmed().toLower().toLatin1();
    const QByteArray code = typed.toUpper().toUtf8();
    const auto matchesWith = [&](const QByteArray& saltText) {
        const QByteArray actual = QCryptographicHash::hash(saltText + code, QCryptographicHash::Sha256).toHex();
        // Compare every byte so the time taken does not depend on where the first difference lies.
        if (actual.size() != expected.size()) return false;
        unsigned char diff = 0;
        for (int i = 0; i < actual.size(); ++i)
            diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
        return diff == 0;
    };
    return matchesWith(salt) || (salt != salt.toLower() && matchesWith(salt.toLower()));
}

} // namespace shell
