#include "settings_store.h"

#include "twips.h"
#include "value_conversions.h"
#include "whole_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <QDeadlineTimer>
#include <QLockFile>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

Q_LOGGING_CATEGORY(settingsLog, "trivelm.settings")

namespace {
constexpr char kOrganisation[] = "Trivelm";
constexpr char kApplication[] = "Trivelm";

// The user's file, where QSettings keeps a user's settings of this organisation and application.
QString userSettingsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("%1/%2.ini").arg(QLatin1String(kOrganisation), QLatin1String(kApplication)));
}

// Whether path names a file, or nothing. What else may stand there (a folder, a pipe, a device) is never
// opened: a pipe would keep the program waiting for ever.
bool isFileOrNothing(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() || !info.exists();
}

constexpr char kNotAFile[] = "It is not a file";

// The settings of an INI file; nothing when what stands at path is not a file.
std::unique_ptr<QSettings> readIni(const QString& path) {
    if (!isFileOrNothing(path)) {
        qCWarning(settingsLog) << "The settings file" << path << "is not read:" << kNotAFile;
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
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
    m_userPath = userSettingsPath();
    m_user = readIni(m_userPath);
    m_defaults = readIni(m_defaultsPath);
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
    if (m_user != nullptr && m_user->contains(k)) return asText(m_user->value(k));
    if (m_defaults != nullptr && m_defaults->contains(k)) return asText(m_defaults->value(k));
    return defaultValue;
}

std::optional<QString> SettingsStore::setValue(const QString& section, const QString& key, const QString& value) {
    return store(section, key, value, [&value](const QString& stored) { return stored == value; });
}

std::optional<QString> SettingsStore::store(const QString& section, const QString& key, const QString& value,
                                            const std::function<bool(const QString&)>& unchanged) {
    std::optional<QString> error = writeUserFile(section, key, value, unchanged);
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
// control characters, lone surrogates and U+FEFF (which reading drops as a byte order mark where a run of
// letters starts) escaped, a hexadecimal digit right after a \x escape escaped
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
        } else if (u < 0x20 || u == 0x7F || u == 0xFEFF || (QChar::isSurrogate(u) && !pair) ||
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

// QSettings's reading of an INI file, step by step as it reads, for what a store needs: where the entry
// it stores stands, or where a new one goes.
enum CharClass { Space = 1, Special = 2 };

int charClass(char c) {
    switch (c) {
    case '\t':
    case ' ':
        return Space;
    case '\n':
    case '\r':
        return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\':
        return Special;
    default:
        return 0;
    }
}

// One line as QSettings reads it. It may run over several lines of the file (a value in quotes, a
// backslash before a line break), and a ";" outside quotes ends it (the rest of that line is a comment).
struct IniLine {
    qsizetype start = 0;
    qsizetype end = 0;     // at the line break or ";" that ends it, or at the end of the text
    qsizetype equals = -1; // the first "=" outside quotes
    bool open = false;     // the end of the text comes inside quotes or right after a backslash
};

bool readIniLine(QByteArrayView data, qsizetype& pos, IniLine& line) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    bool escapedBreak = false; // the last character read was a backslash, or a line break after one
    line = {};
    qsizetype start = pos;
    while (start < size && (charClass(data[start]) & Space))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char ch = data[i++];
        escapedBreak = false;
        if (!(charClass(ch) & Special)) continue;
        if (ch == '=') {
            if (!inQuotes && line.equals < 0) line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            escapedBreak = i == size || data[i] == '\n' || data[i] == '\r';
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n'))) ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' at the start: a comment line
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < size && (charClass(data[i]) & Space))
                ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    line.open = i == size && (inQuotes || escapedBreak);
    return i > start;
}

// A section or key name as QSettings reads it: "%XX" and "%UXXXX" stand for a character, a backslash for
// a slash.
QString unescapedName(QByteArrayView name) {
    const QString text = QString::fromUtf8(name);
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == text.size() - 1) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype first = text.at(i + 1) == QLatin1Char('U') ? i + 2 : i + 1;
        const qsizetype digits = first == i + 2 ? 4 : 2;
        bool ok = false;
        const ushort code = first + digits <= text.size() ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

// The prefix QSettings gives the keys of a store's section: none for [General] (""), else its name and a
// slash.
QString keyPrefixOf(const QString& section) {
    return section.isEmpty() ? QString() : section + QLatin1Char('/');
}

// The prefix of the keys under a header line, as QSettings reads it: none under [General], else the
// section's name and a slash, even where that name is empty (such keys start with a slash and are no
// entry of [General]). A header without its closing bracket runs to the line's end.
QString keyPrefixUnder(QByteArrayView header) {
    const qsizetype close = header.indexOf(']');
    const QByteArray name = header.sliced(1, (close < 0 ? header.size() : close) - 1).toByteArray().trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0) return {};
    const QString section =
        name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromUtf8(name.mid(1)) : unescapedName(name);
    return section + QLatin1Char('/');
}

QByteArray iniHeader(const QString& section) {
    // A section of its own named "General" is marked as not being the file's [General].
    const QByteArray name = iniName(section);
    return name.compare("general", Qt::CaseInsensitive) == 0 ? "[%" + name + "]" : '[' + name + ']';
}

// Past the line break after position at (or at the text's end).
qsizetype pastLineBreak(QByteArrayView text, qsizetype at) {
    while (at < text.size() && text[at] != '\n' && text[at] != '\r')
        ++at;
    if (at < text.size()) at += text.sliced(at).startsWith("\r\n") ? 2 : 1;
    return at;
}

// A store's text: the file's new text, or why no text would be read as the entry.
struct PlacedEntry {
    QByteArray text;
    bool replaced = false; // an existing line of the entry, the one QSettings reads, has the new value
    QString hiddenBy;      // the header of the section that keeps every line of the entry from being read
};

// The sections of a text as QSettings reads them: the key prefix under each header.
std::set<QString> sectionsOf(const QByteArray& text, qsizetype bom) {
    std::set<QString> sections;
    IniLine line;
    for (qsizetype pos = bom; readIniLine(text, pos, line);) {
        const QByteArrayView read(text.constData() + line.start, line.end - line.start);
        if (read.startsWith('[')) sections.insert(keyPrefixUnder(read));
    }
    return sections;
}

// The text with the entry key of section set to value, and every other byte as it was; nothing but the
// header that hides it where no line of it would be read.
// QSettings looks a key up in one section only: of the sections whose names (as key prefixes) sort at or
// before the key, the last one, and only when it is a prefix of the key (never [General] for a key with a
// slash). There it reads the last line of the key, in the order of the file (a section may stand more
// than once). That line's value is replaced. Without one, the entry is added after the last entry of that
// section's last header; where that section is no prefix of the key or there is none, in a new section of
// the key's own name, at the end, which then is the one read, unless a section sorts between that name
// and the key (as [StartUp\A] before StartUp/PORT): no line is read there, and nothing is written. Where
// the text ends inside quotes or after a backslash, a new section goes before the first one (or, in a
// file without sections, before its entries, which then stand under [General]). A line of the key that
// QSettings does not read stays as it stands, and what it reads of every other entry stays as it was.
PlacedEntry withEntry(const QByteArray& text, const QString& section, const QString& key,
                      const QString& value) {
    const QString wanted = keyPrefixOf(section) + key;
    const qsizetype bom = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // The section the entry goes to (as a key prefix).
    QString target = keyPrefixOf(section);
    if (!section.isEmpty()) {
        const std::set<QString> sections = sectionsOf(text, bom);
        auto read = sections.upper_bound(wanted);
        const bool none = read == sections.begin() || (--read)->isEmpty();
        const QString own = wanted.left(wanted.lastIndexOf(QLatin1Char('/')) + 1);
        if (!none && wanted.startsWith(*read))
            target = *read;
        else if (!none && *read > own)
            return {{}, false, QString::fromUtf8(iniHeader(read->chopped(1)))};
        else
            target = own;
    }
    const QByteArray entry = iniName(wanted.mid(target.size())) + '=' + iniValue(value);
    QString current; // the key prefix of the lines read: "" under [General]
    std::optional<IniLine> found, lastOfSection, firstHeader;
    IniLine line, last;
    // Where the first line starts after the blanks that follow a byte-order mark (none without a mark).
    qsizetype firstLineStart = -1;
    if (bom > 0) {
        firstLineStart = bom;
        while (firstLineStart < text.size() && (text[firstLineStart] == ' ' || text[firstLineStart] == '\t'))
            ++firstLineStart;
    }
    bool blanksInAName = false;
    for (qsizetype pos = bom; readIniLine(text, pos, line);) {
        last = line;
        const QByteArrayView read(text.constData() + line.start, line.end - line.start);
        if (read.startsWith('[')) {
            current = keyPrefixUnder(read);
            if (!firstHeader) firstHeader = line;
            if (current == target) lastOfSection = line;
            continue;
        }
        if (line.equals < 0) continue;
        if (current == target) lastOfSection = line;
        // The blanks between a byte-order mark and the first line's name are part of that name: QSettings
        // starts that line at the mark (only a line after a header or a line break starts where its
        // blanks end).
        QByteArray nameBytes = text.mid(line.start, line.equals - line.start).trimmed();
        if (line.start == firstLineStart && firstLineStart > bom && !nameBytes.isEmpty()) {
            nameBytes.prepend(text.mid(bom, firstLineStart - bom));
            blanksInAName = true;
        }
        if (current == target && current + unescapedName(nameBytes) == wanted) found = line;
    }
    if (found) {
        qsizetype from = found->equals + 1;
        qsizetype to = found->end;
        while (from < to && (charClass(text[from]) & Space))
            ++from;
        // A value that the text's end leaves open (quotes that never close, a backslash at the end) takes
        // in the lines after it only because nothing closes it: they are the user's lines, not the entry's.
        // Only the entry's own line is replaced; the lines after it then read as lines of their own, and
        // the entry is placed again in that text (where one of them is a line of the key, that one is read).
        if (found->open) {
            qsizetype lineBreak = from;
            while (lineBreak < to && text[lineBreak] != '\n' && text[lineBreak] != '\r')
                ++lineBreak;
            if (lineBreak < to)
                return withEntry(text.left(from) + iniValue(value) + text.mid(lineBreak), section, key, value);
        }
        while (to > from && (charClass(text[to - 1]) & Space))
            --to;
        return {text.left(from) + iniValue(value) + text.mid(to), true, {}};
    }
    const QByteArray newSection =
        (target.isEmpty() ? QByteArray("[General]") : iniHeader(target.chopped(1))) + '\n' + entry + '\n';
    const auto endsALine = [&] { return text.endsWith('\n') || text.endsWith('\r'); };
    const auto added = [&]() -> QByteArray {
        if (lastOfSection && !lastOfSection->open) {
            const qsizetype at = pastLineBreak(text, lastOfSection->end);
            return text.left(at) + (at == text.size() && !endsALine() ? "\n" : "") + entry + '\n' +
                   text.mid(at);
        }
        if (text.size() == bom) return text + newSection;
        if (!last.open) return text + (endsALine() ? "\n" : "\n\n") + newSection;
        if (firstHeader)
            return text.left(firstHeader->start) + newSection + '\n' + text.mid(firstHeader->start);
        // Under a header, a first line that starts with blanks after the byte-order mark would lose them
        // from its name: the mark then stays with that line.
        if (blanksInAName) return newSection + "\n[General]\n" + text;
        return text.left(bom) + newSection + "\n[General]\n" + text.mid(bom);
    };
    return {added(), false, {}};
}

// Removes the file a write of path made (the file a link at path names; the link stays).
std::optional<QString> removeLinkedFile(const QString& path) {
    QString file;
    if (std::optional<QString> error = cardlink::linkedFile(path, &file)) return error;
    if (::unlink(QFile::encodeName(file).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

// What stands at a lock's place and how a store treats it. The lock is never opened by anything that
// would wait: a pipe would keep the program waiting for a writer for ever, and QLockFile opens an existing
// lock to read whose it is. So it is looked at here first, and QLockFile is asked only where nothing stands
// or where a regular file names a process.
struct LockPlace {
    enum class Kind {
        ToTake,    // nothing, or a regular file that names a process (QLockFile tells whether that one still
                   // runs), or what cannot be looked at (QLockFile tells why it cannot be taken)
        NotAFile,  // a folder, a link, a pipe, a socket, a device: no program can take the lock
        Claimed,   // a live program holds it (its native lock), or has just made it
        Removed,   // a regular file that named no process and that no program held
        Kept,      // such a file that cannot be removed (a folder that may not be written)
    };
    Kind kind = Kind::ToTake;
    QString what; // NotAFile: what stands there
};

// A lock that names no process and that no program holds (its native lock is free) counts for nothing
// once it has stood unchanged this long. Younger, it may be one that another program has just made and
// not yet locked (QLockFile makes the file, then locks it, then writes its process into it).
constexpr qint64 kUnclaimedLockAgeNs = 250'000'000;

// What a file type is, as a store's answer tells it.
QString notAFile(const QByteArray& path, mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISLNK(mode)) {
        struct stat target {};
        return ::stat(path.constData(), &target) == 0 ? QStringLiteral("a symbolic link")
                                                       : QStringLiteral("a symbolic link to nothing");
    }
    if (S_ISFIFO(mode)) return QStringLiteral("a pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("something other than a file");
}

// Whether a lock's text begins with a process number on a line of its own, as QLockFile writes it.
bool namesAProcess(QByteArrayView text) {
    const qsizetype end = text.indexOf('\n');
    if (end <= 0) return false;
    const QByteArrayView digits = text.first(end);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           digits.toByteArray().toLongLong() > 0;
}

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

LockPlace lookAtLock(const QString& lockPath) {
    const QByteArray name = QFile::encodeName(lockPath);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return {LockPlace::Kind::ToTake, {}};
    if (!S_ISREG(st.st_mode)) return {LockPlace::Kind::NotAFile, notAFile(name, st.st_mode)};
    // Opened without following a link and without waiting, in case something else took its place since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {LockPlace::Kind::ToTake, {}};
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {LockPlace::Kind::Claimed, {}};
    char text[64];
    const ssize_t read = ::read(fd, text, sizeof text);
    if (read > 0 && namesAProcess(QByteArrayView(text, read))) return {LockPlace::Kind::ToTake, {}};
    // QLockFile makes the file, takes its native lock and then writes into it: a young lock may be one
    // that another program is taking. It is not touched, not even to try its native lock, which would
    // make that program's attempt fail.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 changed = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
    if (nanoseconds(now) - changed < kUnclaimedLockAgeNs) return {LockPlace::Kind::Claimed, {}};
    // QLockFile holds the native lock of its file for as long as it holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return {LockPlace::Kind::Claimed, {}};
    // Removed while its native lock is held here, and only while its name still names this file.
    struct stat atName {};
    if (::lstat(name.constData(), &atName) != 0 || atName.st_dev != st.st_dev || atName.st_ino != st.st_ino)
        return {LockPlace::Kind::Removed, {}}; // another program removed it meanwhile
    if (::unlink(name.constData()) != 0) return {LockPlace::Kind::Kept, {}};
    qCInfo(settingsLog) << "Removed the lock" << lockPath << "that named no process and that no program held";
    return {LockPlace::Kind::Removed, {}};
}

// Every instance of the program reads, changes and writes the user's file under one lock, the one
// QSettings takes for its own writes of a file: a file of the file's name and ".lock" beside it, which
// names the process that holds it (one whose process is gone no longer counts, nor one that names no
// process and that no program holds). So stores made at once by several programs each land, and none
// reads the file while another is writing it. Where something that is not a file stands in the lock's
// place, no program can take the lock: the lock is not waited for, and nothing is stored without it.
class UserFileLock {
public:
    enum class State { Held, NoPlace, TakenElsewhere, NotAFile };

    explicit UserFileLock(const QString& path) : m_lock(path + QLatin1String(".lock")) {
        // Another program's store takes a moment: it is waited for, a little at a time.
        constexpr int kWaitMs = 5000;
        constexpr int kStepMs = 5;
        QDeadlineTimer deadline(kWaitMs);
        for (;;) {
            const LockPlace place = lookAtLock(m_lock.fileName());
            using Kind = LockPlace::Kind;
            if (place.kind == Kind::NotAFile) {
                m_state = State::NotAFile;
                m_what = place.what;
                return;
            }
            if (place.kind == Kind::Removed && !deadline.hasExpired()) continue;
            if (place.kind == Kind::Kept) {
                m_state = State::NoPlace;
                return;
            }
            if (place.kind == Kind::ToTake) {
                if (m_lock.tryLock(0)) return;
                if (m_lock.error() != QLockFile::LockFailedError) {
                    m_state = State::NoPlace;
                    return;
                }
            }
            if (deadline.hasExpired()) {
                m_state = State::TakenElsewhere;
                return;
            }
            QThread::msleep(kStepMs);
        }
    }
    State state() const { return m_state; }
    QString path() const { return m_lock.fileName(); }
    // Why no store can be made, where the lock is not held; empty where it is held or a store may go on.
    QString refusal() const {
        if (m_state == State::TakenElsewhere)
            return QStringLiteral("Another program keeps it locked (%1).").arg(path());
        if (m_state == State::NotAFile)
            return QStringLiteral("Its lock %1 is %2, not a file: remove it.").arg(path(), m_what);
        return {};
    }

private:
    QLockFile m_lock;
    State m_state = State::Held;
    QString m_what;
};

} // namespace

std::optional<QString> SettingsStore::writeUserFile(const QString& section, const QString& key,
                                                    const QString& value,
                                                    const std::function<bool(const QString&)>& unchanged) {
    // A store changes the one entry it stores and leaves every other byte of the file as it was: the
    // user's comments, the order, entries the program does not know or cannot look up. A value that is
    // already stored is not written again.
    // QSettings writes a file's last bytes as it closes the file and does not see when that fails: on a
    // full disk it would leave the user's file empty and report no error. So the text is made here, in
    // memory, and the user's file is written whole or not at all beside itself: no other place needs to
    // be writable, and a failure's reason is the user's file's own.
    const QString path = userFilePath();
    if (!isFileOrNothing(path)) return QString::fromLatin1(kNotAFile);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("The folder %1 could not be made").arg(folder);
    // Where no lock can be made (a folder that takes no new file) the write itself tells why it fails; a
    // link's file elsewhere is written all the same.
    const UserFileLock lock(path);
    if (const QString refused = lock.refusal(); !refused.isEmpty()) return refused;
    if (m_user == nullptr) m_user = readIni(path);
    // What another store, of this program or another one, wrote before the lock was taken is read first.
    m_user->sync();
    const QString k = keyOf(section, key);

    QByteArray text;
    QFile old(path);
    // (QFile::exists tells of a link, even of one that names no file; QFileInfo of the file it names.)
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        if (!old.open(QIODevice::ReadOnly)) return old.errorString();
        text = old.readAll();
        if (old.error() != QFileDevice::NoError) return old.errorString();
        old.close();
    }
    const PlacedEntry placed = withEntry(text, section, key, value);
    if (!placed.hiddenBy.isEmpty())
        return QStringLiteral(
                   "Its section %1 keeps the entry %2 of [%3] from being read; rename or remove that "
                   "section.")
            .arg(placed.hiddenBy, key, section);
    if (placed.replaced && m_user->contains(k) && unchanged(asText(m_user->value(k)))) return std::nullopt;
    if (std::optional<QString> error = cardlink::writeWholeFile(path, placed.text)) return error;
    // A new file is the user's only, as QSettings makes it (a replaced one keeps its permissions).
    if (!existed) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The program reads back what it stored, as it reads it at its next start (the new file is read
    // afresh: its time is later than the old one's).
    m_user->sync();
    if (m_user->contains(k) && asText(m_user->value(k)) == value) return std::nullopt;
    const std::optional<QString> putBack =
        existed ? cardlink::writeWholeFile(path, text) : removeLinkedFile(path);
    m_user->sync();
    const QString notReadBack = QStringLiteral("It does not give back the value stored");
    if (putBack) return notReadBack + QStringLiteral(", and it could not be put back as it was: ") + *putBack;
    return notReadBack + QStringLiteral(", so it is left as it was.");
}

void SettingsStore::removeUnfinishedWrites() const {
    // Only a regular file of the name the program's own whole-file write gives its new file (never a link,
    // a pipe or a device, nor a file a user named), beside the file a store writes (the file a link names)
    // and beside the user's file's own name: one that the program left as it was killed while storing a
    // value. Another program's store holds the lock as long as its new file is there, so under the lock
    // every such file is a leftover.
    const QString path = userFilePath();
    const UserFileLock lock(path);
    if (lock.state() != UserFileLock::State::Held) {
        if (lock.state() == UserFileLock::State::NotAFile)
            qCWarning(settingsLog).noquote() << "Unfinished settings files are not looked for:" << lock.refusal();
        else
            qCInfo(settingsLog) << "Unfinished settings files are not looked for: the lock" << lock.path()
                                << "cannot be taken";
        return;
    }
    QList<QFileInfo> files{QFileInfo(path)};
    QString written;
    if (!cardlink::linkedFile(path, &written) && written != files.first().absoluteFilePath())
        files << QFileInfo(written);
    for (const QFileInfo& file : files) {
        const QDir folder = file.absoluteDir();
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
            if (!cardlink::isUnfinishedWriteOf(name, file.fileName())) continue;
            const QString found = folder.filePath(name);
            struct stat st {};
            if (::lstat(QFile::encodeName(found).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (QFile::remove(found))
                qCInfo(settingsLog) << "Removed the unfinished settings file" << found;
            else
                qCWarning(settingsLog) << "The unfinished settings file" << found << "cannot be removed";
        }
    }
}

QString SettingsStore::userFilePath() const {
    return m_userPath;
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
    // place that could not be stored is only logged (store), and the window opens where it did. A place
    // stored that puts the window on the same pixels (a place typed by hand, "1,2", is the pixel 0,0) is
    // where the window stands: nothing is written.
    const QPoint pixels = controls::twipsToPixels(QPoint(position.left, position.top));
    store(section, QStringLiteral("Layout"), formatPosition(position), [pixels](const QString& stored) {
        const std::optional<TwipsPosition> at = parsePosition(stored);
        return at && controls::twipsToPixels(QPoint(at->left, at->top)) == pixels;
    });
}

QString SettingsStore::databaseKey() const {
    return m_defaults != nullptr ? asText(m_defaults->value(QStringLiteral("Database/Key"))) : QString();
}

QString SettingsStore::accessCodeHash(const QString& name) const {
    return m_defaults != nullptr ? asText(m_defaults->value(keyOf(QStringLiteral("AccessCodes"), name)))
                                 : QString();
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
            check.reason = info.isFile() ? file.errorString() : QString::fromLatin1(kNotAFile).toLower();
        }
    }
    if (check.state != DefaultsCheck::State::Whole) {
        check.databaseKey = check.serviceCode = check.fullCode = false;
        return check;
    }
    // A NUL character would end the key where the database takes it as text.
    check.databaseKeyNul = databaseKey().contains(QChar(0));
    check.databaseKey = !databaseKey().trimmed().isEmpty() && !check.databaseKeyNul;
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
                    (check.databaseKeyNul
                         ? QStringLiteral("The entry [Database] Key must not hold a NUL character.")
                         : QStringLiteral("The entry [Database] Key must not be empty."));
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
