// The settings the program reads from the user's settings file (which anyone may edit by hand): the
// port, the device path made from it, the window positions and the access codes. A stored port is a
// whole number from 1 to 32767, a position reads back as written and every restore rule leaves the
// window where its rule says, and an access code matches exactly the code its hash was made from.
// Storing a value changes only its entry: every other entry then reads as before, and the new one as it
// was given, both as the program reads it and as QSettings reads the whole file; storing it again writes
// nothing. Only a store that no line would be read as is refused, and the file is then kept. Where the
// stored entry's own value is left open by the file's end (quotes never closed, a backslash at the end),
// the lines it took in are the user's: they stay in the file, in their order.

#include "fuzz_support.h"
#include "settings_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

struct Folders {
    QTemporaryDir user;
    QTemporaryDir defaults;
};

Folders& folders() {
    static Folders f;
    return f;
}

QString userFile() {
    return QDir(folders().user.path()).filePath(QStringLiteral("Trivelm/Trivelm.ini"));
}

QString hashOf(const QByteArray& salt, const QString& code) {
    return QString::fromLatin1(
        salt + ':' +
        QCryptographicHash::hash(salt + code.toUpper().toUtf8(), QCryptographicHash::Sha256).toHex());
}

QList<QByteArray> seeds() {
    const QByteArray ini = "[StartUp]\nPORT=5\nPortDevice=/dev/ttyUSB%1\n\n[frmStart]\nLayout=\"120,300\"\n"
                           "[frmAD9888]\nLayout=-300,200\n[AccessCodes]\nService=" +
                           hashOf("0a1b", QStringLiteral("qolvp")).toLatin1() + "\n";
    QList<QByteArray> list;
    list << fuzz::Writer()
                .text(QStringLiteral("120,300"))
                .text(QStringLiteral("qolvp"))
                .text(hashOf("0a1b", QStringLiteral("QOLVP")))
                .word(15360)
                .word(11520)
                .word(9000)
                .word(7000)
                .raw(ini)
                .bytes();
    list << fuzz::Writer()
                .text(QStringLiteral(" -1.5e3 , 2.5x"))
                .text(QStringLiteral(""))
                .text(QStringLiteral(":"))
                .word(100)
                .word(100)
                .word(20000)
                .word(20000)
                .raw("[StartUp]\nPORT=32767.5\n")
                .bytes();
    list << fuzz::Writer()
                .text(QStringLiteral("1e99,1"))
                .text(QStringLiteral("\u00DF"))
                .text(QStringLiteral("x:y"))
                .word(0)
                .word(0)
                .word(0)
                .word(0)
                .raw("[StartUp]\nPORT=&H10\nPortDevice=COM\n")
                .bytes();
    // A port that rounds to 0 (it was once stored as port 0).
    list << fuzz::Writer()
                .text(QStringLiteral("0,0"))
                .text(QStringLiteral("a"))
                .text(QStringLiteral(""))
                .word(800)
                .word(600)
                .word(400)
                .word(300)
                .raw("[StartUp]\nPORT=0.5\n")
                .bytes();
    // A file kept by hand: comments, spaces, quotes and a backslash carrying values over lines, escaped
    // names, a key twice, a header without its bracket, and quotes left open at the end.
    list << fuzz::Writer()
                .text(QStringLiteral("1200,900"))
                .text(QStringLiteral("QOLVP"))
                .text(QStringLiteral(""))
                .word(15360)
                .word(11520)
                .word(6000)
                .word(4000)
                .raw("\xEF\xBB\xBF; mine\r\n[frmStart]\r\nLayout = 1200,900 ; here\r\nFuzz=\"a\nFuzz=b\"\n"
                     "[frm%53tart]\nFuzz=1\\\nx\n[General]\nfrmStart\\Fuzz=2\n[Broken\nx=\"open")
                .bytes();
    // The entry's own quotes left open: what follows is the user's comment and another section.
    list << fuzz::Writer()
                .text(QStringLiteral("0,0"))
                .text(QStringLiteral("7"))
                .text(QStringLiteral(""))
                .word(800)
                .word(600)
                .word(400)
                .word(300)
                .raw("[frmStart]\nFuzz=\"7\n; my notes\n[Other]\nKey=1\n")
                .bytes();
    return list;
}

// An entry as the store reads it: a value read as a list is the text it was written as.
QString asText(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// The entries of the user's file whose keys can be looked up as they are: none empty, with a slash at
// either end or two in a row (a line without a name, a key written with a leading backslash, a section
// without its closing bracket).
bool isPlainKey(const QString& key) {
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) &&
           !key.contains(QLatin1String("//"));
}

// Gives the user's file a time of its own. QSettings keeps what it read of a file, and what its lookups
// parsed of it, and reads the file again only when its size or its time changed: so it reads it afresh.
// Inputs come faster than the file system's clock, as files written apart by hand do not.
void giveNewTime() {
    static qint64 times = 0;
    QFile file(userFile());
    FUZZ_CHECK(file.open(QIODevice::ReadWrite));
    FUZZ_CHECK(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++times),
                                QFileDevice::FileModificationTime));
}

// The entries as QSettings reads the whole file afresh.
QMap<QString, QString> entriesOfUserFile() {
    giveNewTime();
    const QSettings file(userFile(), QSettings::IniFormat);
    QMap<QString, QString> entries;
    for (const QString& key : file.allKeys())
        if (isPlainKey(key)) entries.insert(key, asText(file.value(key)));
    return entries;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the value QSettings reads for frmStart/Fuzz is left open by the end of ini: a line added at the
// end then becomes part of it.
bool fuzzValueEndsOpen(const QByteArray& ini) {
    const auto fuzzValue = [](const QByteArray& text) {
        QFile file(userFile());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(text) == text.size());
        file.close();
        giveNewTime();
        return asText(QSettings(userFile(), QSettings::IniFormat).value(QStringLiteral("frmStart/Fuzz")));
    };
    const bool open = fuzzValue(ini) != fuzzValue(ini + "\nx");
    fuzzValue(ini);
    return open;
}

QList<QByteArray> physicalLines(const QByteArray& text) {
    QList<QByteArray> lines;
    for (const QByteArray& line : QByteArray(text).replace('\r', '\n').split('\n'))
        if (!line.trimmed().isEmpty()) lines << line;
    return lines;
}

// The lines of ini after its last line of a key named Fuzz, where none of them holds a quote or a
// backslash (so that none is part of a value of its own); nothing otherwise.
QList<QByteArray> linesAfterTheLastFuzzLine(const QByteArray& ini) {
    const QList<QByteArray> lines = physicalLines(ini);
    qsizetype last = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Fuzz") last = i;
    }
    const QList<QByteArray> after = lines.mid(last + 1);
    for (const QByteArray& line : after)
        if (line.contains('"') || line.contains('\\')) return {};
    return after;
}

// Whether every one of lines stands in text as a line of its own, in their order.
bool keepsInOrder(const QByteArray& text, const QList<QByteArray>& lines) {
    const QList<QByteArray> all = physicalLines(text);
    qsizetype at = 0;
    for (const QByteArray& line : lines) {
        while (at < all.size() && all[at] != line)
            ++at;
        if (at++ >= all.size()) return false;
    }
    return true;
}

void checkPosition(const std::optional<shell::TwipsPosition>& p, shell::TwipsSize screen,
                   shell::TwipsSize window) {
    using namespace shell;
    if (p) {
        FUZZ_CHECK(std::abs(p->left) <= 1000000000 && std::abs(p->top) <= 1000000000);
        FUZZ_CHECK(parsePosition(formatPosition(*p)) == p);
    }
    const TwipsPosition initial{360, 240};
    const TwipsPosition main = restoreMainWindowPosition(p, initial, screen, window);
    if (!p)
        FUZZ_CHECK(main == initial);
    else
        FUZZ_CHECK(main.top <= std::max(0, screen.height - window.height));
    restoreEditorPosition(p, initial, screen, window);
    const TwipsPosition dialog = restoreDialogPosition(p, screen, window);
    if (p) FUZZ_CHECK(dialog.left <= std::max(p->left, 0) && dialog.top <= std::max(p->top, 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("XDG_CONFIG_HOME", folders().user.path().toLocal8Bit());
    QDir(folders().user.path()).mkpath(QStringLiteral("Trivelm"));
    fuzz::initialise(argc, argv, fuzz::App::Core, seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shell;
    fuzz::Reader in(data, size);
    const QString position = in.text();
    const QString typed = in.text();
    const QString stored = in.text();
    const TwipsSize screen{in.word(), in.word()};
    const TwipsSize window{in.word(), in.word()};
    const QByteArray ini = in.rest();

    checkPosition(parsePosition(position), screen, window);
    accessCodeMatches(typed, stored);
    FUZZ_CHECK(accessCodeMatches(typed, hashOf("5a17", typed)) == !typed.isEmpty());
    FUZZ_CHECK(!accessCodeMatches(typed, QStringLiteral(":") + hashOf("5a17", typed)));

    // The lines the entry's open value took in, where it is open.
    const bool endsOpen = fuzzValueEndsOpen(ini);
    const QList<QByteArray> takenIn = endsOpen ? linesAfterTheLastFuzzLine(ini) : QList<QByteArray>();
    const SettingsStore store(folders().defaults.path());
    FUZZ_CHECK(store.userFilePath() == userFile());
    const PortSetting port = store.port();
    FUZZ_CHECK(port.stored ? port.port >= 1 && port.port <= 32767 : port.port == kDefaultPort);
    store.devicePath(port.port);
    for (const char* section : {"frmStart", "frmAD9888", "frmRLReg", "frmConsole", "frmSettings"})
        checkPosition(store.windowPosition(QString::fromLatin1(section)), screen, window);
    store.databaseKey();
    accessCodeMatches(typed, store.accessCodeHash(QStringLiteral("Service")));
    accessCodeMatches(typed, store.accessCodeHash(QStringLiteral("Full")));

    QMap<QString, QString> expected = entriesOfUserFile();
    const QByteArray before = fileBytes(userFile());
    const std::optional<QString> refused =
        SettingsStore(folders().defaults.path())
            .setValue(QStringLiteral("frmStart"), QStringLiteral("Fuzz"), typed);
    if (refused) {
        // Only an entry that no line would be read as (a section sorts between [frmStart] and the key) is
        // refused, and the file is left as it was.
        FUZZ_CHECK(refused->startsWith(QLatin1String("Its section ")));
        FUZZ_CHECK(fileBytes(userFile()) == before);
        return 0;
    }
    // As the program reads it, and as QSettings reads the whole file.
    FUZZ_CHECK(
        SettingsStore(folders().defaults.path()).value(QStringLiteral("frmStart"), QStringLiteral("Fuzz")) ==
        typed);
    expected.insert(QStringLiteral("frmStart/Fuzz"), typed);
    // Lines the open value took in read as lines of their own now: they may add or change entries.
    if (!endsOpen) FUZZ_CHECK(entriesOfUserFile() == expected);
    FUZZ_CHECK(keepsInOrder(fileBytes(userFile()), takenIn));
    const QByteArray written = fileBytes(userFile());
    FUZZ_CHECK(!SettingsStore(folders().defaults.path())
                    .setValue(QStringLiteral("frmStart"), QStringLiteral("Fuzz"), typed));
    FUZZ_CHECK(fileBytes(userFile()) == written);
    return 0;
}
