#include "settings_store.h"
#include "whole_file.h"
#include "failing_files.h"
#include "test_support.h"
#include "watchdog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace shell;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile f(QDir(defaults.path()).filePath(kDefaultsFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Database]\nKey=secret\n[AccessCodes]\n"
                // salt "ab", code "QOLVP"
                "Service=ab:" +
                QCryptographicHash::hash("abQOLVP", QCryptographicHash::Sha256).toHex() + "\n");
        f.close();
        QFile::remove(SettingsStore(defaults.path()).userFilePath());
    }
    QTemporaryDir defaults;
};

} // namespace

TEST_F(SettingsStoreTest, userFileIsTheTrivelmIniAndOverridesDefaults) {
    SettingsStore store(defaults.path());
    EXPECT_TRUE(store.userFilePath().endsWith("/Trivelm/Trivelm.ini"));
    EXPECT_EQ(store.devicePath(3), "/dev/ttyUSB3");
    store.setValue("StartUp", "PortDevice", "/tmp/card%1");
    EXPECT_EQ(store.devicePath(3), "/tmp/card3");
}

TEST_F(SettingsStoreTest, theAccessCodesAndTheDatabaseKeyComeOnlyFromTheDefaultsFile) {
    // The user's own file names a code of the user's choosing and another key.
    const QString hello = "00:" + QCryptographicHash::hash("00HELLO", QCryptographicHash::Sha256).toHex();
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AccessCodes]\nService=" + hello.toLatin1() + "\nFull=" + hello.toLatin1() +
            "\n[Database]\nKey=other\n");
    f.close();
    SettingsStore store(defaults.path());
    EXPECT_FALSE(accessCodeMatches("HELLO", store.accessCodeHash("Service")));
    EXPECT_FALSE(accessCodeMatches("HELLO", store.accessCodeHash("Full")));
    EXPECT_TRUE(accessCodeMatches("QOLVP", store.accessCodeHash("Service")));
    EXPECT_EQ(store.databaseKey(), "secret");
    // Nor does storing them change them.
    store.setValue("Database", "Key", "third");
    store.setValue("AccessCodes", "Service", hello);
    EXPECT_EQ(SettingsStore(defaults.path()).databaseKey(), "secret");
    EXPECT_FALSE(accessCodeMatches("HELLO", SettingsStore(defaults.path()).accessCodeHash("Service")));
}

TEST_F(SettingsStoreTest, portIsStoredAsPlainDigitsAndReadBack) {
    SettingsStore store(defaults.path());
    EXPECT_FALSE(store.port().stored);
    EXPECT_EQ(store.port().port, 5);
    store.storePort(7);
    EXPECT_EQ(QSettings(store.userFilePath(), QSettings::IniFormat).value("StartUp/PORT").toString(), "7");
    // The file it made is the user's only.
    EXPECT_EQ(QFileInfo(store.userFilePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_TRUE(SettingsStore(defaults.path()).port().stored);
    EXPECT_EQ(SettingsStore(defaults.path()).port().port, 7);
}

TEST_F(SettingsStoreTest, unusablePortTextFallsBackToFive) {
    SettingsStore store(defaults.path());
    // A fraction counts by the whole number it rounds to: .5 is port 0, 32767.5 port 32768.
    for (const char* text : {"abc", "70000", "-3", "0", "7x", "0.5", " .5", "32767.5"}) {
        store.setValue("StartUp", "PORT", text);
        EXPECT_FALSE(store.port().stored) << text;
        EXPECT_EQ(store.port().port, 5) << text;
    }
    store.setValue("StartUp", "PORT", " 12 ");
    EXPECT_EQ(store.port().port, 12);
}

TEST_F(SettingsStoreTest, devicePathFollowsThePattern) {
    SettingsStore store(defaults.path());
    EXPECT_EQ(store.devicePath(5), "/dev/ttyUSB5");
    // Only "%1" stands for the number; other digits after it and other placeholders are written as they
    // stand.
    const struct {
        const char* pattern;
        int port;
        const char* path;
    } cases[] = {
        {"/tmp/card%1", 3, "/tmp/card3"},     {"/tmp/the-card", 3, "/tmp/the-card"},
        {"/dev/tty%11", 7, "/dev/tty71"},     {"/dev/tty%1%2", 7, "/dev/tty7%2"},
        {"/dev/%0tty%1", 12, "/dev/%0tty12"}, {"/dev/ttyUSB%1", 32767, "/dev/ttyUSB32767"},
    };
    for (const auto& c : cases) {
        store.setValue("StartUp", "PortDevice", c.pattern);
        EXPECT_EQ(store.devicePath(c.port), c.path) << c.pattern;
    }
}

TEST_F(SettingsStoreTest, windowPositionRoundTrip) {
    SettingsStore store(defaults.path());
    EXPECT_FALSE(store.windowPosition("frmStart"));
    store.storeWindowPosition("frmStart", {1200, 900});
    EXPECT_EQ(store.value("frmStart", "Layout"), "1200,900");
    EXPECT_EQ(store.windowPosition("frmStart"), (TwipsPosition{1200, 900}));
}

TEST_F(SettingsStoreTest, aPositionWrittenByHandWithoutQuotesIsReadAsItsText) {
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[frmStart]\nLayout=-300,200\n[frm9888]\nLayout=\"1200,900\"\n");
    f.close();
    SettingsStore store(defaults.path());
    EXPECT_EQ(store.value("frmStart", "Layout"), "-300,200");
    EXPECT_EQ(store.windowPosition("frmStart"), (TwipsPosition{-300, 200}));
    EXPECT_EQ(store.windowPosition("frm9888"), (TwipsPosition{1200, 900}));
}

TEST_F(SettingsStoreTest, whatIsStoredReadsBackAsItWasWritten) {
    // What the user's file held before, written by hand or by an earlier version of the program.
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::putFile(path, "[General]\nTop=1\n\n[frmStart]\nLayout=-300,200\n\n[frm9888]\n"
                                           "Layout=\"1200,900\"\n\n[Deep]\na\\b=2\n"));
    const QString surrogate = QString(QChar(0xD83D)) + QChar(0xDE00); // one character beyond 16 bits
    const struct {
        QString section;
        QString key;
        QString value;
    } entries[] = {
        {"StartUp", "PORT", "7"},
        {"StartUp", "PortDevice", "/dev/tty%1 %11 %U0041%41"},
        {"frmConsole", "Layout", "1200,900"},
        {"frmConsole", "Spaces", "  12  "},
        {"frmConsole", "Nothing", ""},
        {"frmConsole", "Marks", "a;b = \"c\" \\d\\ #e [f]"},
        {"frmConsole", "Typed", "@Invalid()"},
        {"frmConsole", "At", "@@x"},
        // (A control character followed by a hexadecimal digit: "\x01a" and "\x7ff" would be one escape.)
        {"frmConsole", "Controls", QString("tab\tline\nend\r") + QChar(0x01) + "a" + QChar(0x7F) + "f"},
        {"frmConsole", "Nul", QString(QChar(0)) + "7f"},
        {"frmConsole", "Letters", QString::fromUtf8("ßé€") + surrogate},
        {"frmConsole", "Lone", QString(QChar(0xD800)) + "x"},
        {"frmConsole", "Marks of byte order", QString(QChar(0xFEFF)) + "a" + QChar(0x01) + QChar(0xFEFF)},
        {"General", "Layout", "1,2"},
        {"general", "Layout", "3,4"},
        {"Odd [Section]", "key with spaces=;%", "x"},
        {QString::fromUtf8("Ünïcode"), QString::fromUtf8("ключ"), "y"},
        {"Deep", "b/c", "z"},
    };
    SettingsStore store(defaults.path());
    for (const auto& e : entries)
        ASSERT_EQ(store.setValue(e.section, e.key, e.value).value_or("(stored)").toStdString(), "(stored)")
            << e.key.toStdString();

    const QSettings file(path, QSettings::IniFormat);
    const SettingsStore again(defaults.path());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.key.toStdString());
        const QVariant stored = file.value(e.section + "/" + e.key);
        EXPECT_EQ(stored.typeId(), QMetaType::QString);
        EXPECT_EQ(stored.toString().toStdU16String(), e.value.toStdU16String());
        EXPECT_EQ(again.value(e.section, e.key).toStdU16String(), e.value.toStdU16String());
    }
    EXPECT_EQ(file.value("Top").toString(), "1");
    EXPECT_EQ(file.value("Deep/a/b").toString(), "2");
    EXPECT_EQ(again.value("frmStart", "Layout"), "-300,200");
    EXPECT_EQ(again.windowPosition("frm9888"), (TwipsPosition{1200, 900}));
    EXPECT_EQ(file.allKeys().size(), qsizetype(std::size(entries)) + 4);
    // Plain values stay plain to read.
    EXPECT_TRUE(testsupport::fileContents(path).contains("\n[StartUp]\nPORT=7\n"));
}

namespace {

// The file's identity on its disk: a file written anew has another.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST_F(SettingsStoreTest, aStoreChangesOnlyItsEntryAndWritesNothingForAValueAlreadyStored) {
    // A file kept by hand: comments, blanks, spaces around "=", an entry the program does not know, keys
    // QSettings cannot look up, a comment after a value, a header without its closing bracket.
    const QByteArray handWritten = "; my settings, kept in my dotfiles\r\n"
                                   "[frmStart]\r\n"
                                   "Layout=1200,900   ; where I like it\r\n"
                                   "\r\n"
                                   "[StartUp]\r\n"
                                   "PORT = 7\r\n"
                                   "Unknown=keep me\r\n"
                                   "\\Leading=a key that cannot be looked up\r\n"
                                   "=a line without a name\r\n"
                                   "; the end of StartUp\r\n"
                                   "[Broken\r\n"
                                   "Odd=1";
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::putFile(path, handWritten));
    SettingsStore store(defaults.path());

    // The position as it was read: nothing is written, not even the same bytes.
    const ino_t before = inodeOf(path);
    store.storeWindowPosition("frmStart", {1200, 900});
    EXPECT_EQ(store.setValue("Broken", "Odd", "1"), std::nullopt);
    EXPECT_EQ(inodeOf(path), before);
    EXPECT_EQ(testsupport::fileContents(path), handWritten);

    // Each store changes its own entry's value, or adds its line to its section, or its section at the end.
    QByteArray expected = handWritten;
    const struct {
        const char* section;
        const char* key;
        const char* value;
        QByteArray from;
        QByteArray to;
    } stores[] = {
        {"StartUp", "PORT", "9", "PORT = 7\r\n", "PORT = 9\r\n"},
        {"frmStart", "Layout", "300,400", "Layout=1200,900   ;", "Layout=\"300,400\"   ;"},
        {"StartUp", "PortDevice", "/dev/ttyS%1", "name\r\n", "name\r\nPortDevice=/dev/ttyS%1\n"},
        {"Broken", "Odd", "2", "Odd=1", "Odd=2"},
        {"frmConsole", "Layout", "10,20", "Odd=2", "Odd=2\n\n[frmConsole]\nLayout=\"10,20\"\n"},
    };
    for (const auto& st : stores) {
        SCOPED_TRACE(st.key);
        ASSERT_EQ(store.setValue(st.section, st.key, st.value).value_or("(stored)").toStdString(),
                  "(stored)");
        ASSERT_TRUE(expected.contains(st.from));
        expected.replace(st.from, st.to);
        EXPECT_EQ(testsupport::fileContents(path).toStdString(), expected.toStdString());
    }
    const SettingsStore again(defaults.path());
    EXPECT_EQ(again.port().port, 9);
    EXPECT_EQ(again.devicePath(3), "/dev/ttyS3");
    EXPECT_EQ(again.windowPosition("frmStart"), (TwipsPosition{300, 400}));
    EXPECT_EQ(again.windowPosition("frmConsole"), (TwipsPosition{10, 20}));
    EXPECT_EQ(again.value("StartUp", "Unknown"), "keep me");
    EXPECT_EQ(again.value("Broken", "Odd"), "2");
}

TEST_F(SettingsStoreTest, aStoreReplacesTheLineQSettingsReadsAndKeepsATextThatEndsOpenAsItWas) {
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        // Read last: the later of two lines, and of two sections of one name.
        {"twice in a section", "[StartUp]\nPORT=1\nPORT=2\n", "[StartUp]\nPORT=1\nPORT=9\n"},
        {"a section twice", "[StartUp]\nPORT=1\n[a]\nx=1\n[StartUp]\nPORT=2\n",
         "[StartUp]\nPORT=1\n[a]\nx=1\n[StartUp]\nPORT=9\n"},
        // A name written with escapes is the same name.
        {"escaped names", "[Start%55p]\n%50ORT=1\n", "[Start%55p]\n%50ORT=9\n"},
        // A section without a name is not [General]: its keys start with a slash.
        {"a section without a name", "[]\nStartUp\\PORT=1\n", "[]\nStartUp\\PORT=1\n\n[StartUp]\nPORT=9\n"},
        {"a header cut by a carriage return", "[\rGeneral]\nStartUp\\PORT=1\n",
         "[\rGeneral]\nStartUp\\PORT=1\n\n[StartUp]\nPORT=9\n"},
        // A value in quotes over two lines, and one carried on by a backslash, are one line each.
        {"a value over two lines", "[StartUp]\nPORT=\"1\nPORT=2\"\nx=1\n", "[StartUp]\nPORT=9\nx=1\n"},
        {"a backslash at a line's end", "[StartUp]\nPORT=1\\\nPORT=2\nx=1\n", "[StartUp]\nPORT=9\nx=1\n"},
        // A line of the key that QSettings does not read stays as it stands; the entry goes where it is
        // read: [General] is never looked in for a key of a section.
        {"the key under [General], its section without it", "[General]\nStartUp\\PORT=4\n[StartUp]\nx=1\n",
         "[General]\nStartUp\\PORT=4\n[StartUp]\nx=1\nPORT=9\n"},
        {"the key under [General], its section missing", "StartUp\\PORT=4\n[A]\nx=1\n",
         "StartUp\\PORT=4\n[A]\nx=1\n\n[StartUp]\nPORT=9\n"},
        {"[General] written, its section missing", "[General]\nfoo=1\n", "[General]\nfoo=1\n\n[StartUp]\nPORT=9\n"},
        // The text ends inside quotes: the new section goes before the first one, where it is read.
        {"open quotes at the end", "[a]\nx=\"1", "[StartUp]\nPORT=9\n\n[a]\nx=\"1"},
        {"open quotes without sections", "x=\"1", "[StartUp]\nPORT=9\n\n[General]\nx=\"1"},
        {"a backslash at the end", "\xEF\xBB\xBFy=1\\", "\xEF\xBB\xBF[StartUp]\nPORT=9\n\n[General]\ny=1\\"},
        // Blanks between a byte-order mark and the first name are part of that name, and stay so.
        {"blanks after the mark", "\xEF\xBB\xBF  StartUp\\PORT=1\n",
         "\xEF\xBB\xBF  StartUp\\PORT=1\n\n[StartUp]\nPORT=9\n"},
        {"blanks after the mark, open at the end", "\xEF\xBB\xBF \tx=\"1",
         "[StartUp]\nPORT=9\n\n[General]\n\xEF\xBB\xBF \tx=\"1"},
    };
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::putFile(path, c.before));
        const QStringList keysBefore = QSettings(path, QSettings::IniFormat).allKeys();
        SettingsStore store(defaults.path());
        ASSERT_EQ(store.storePort(9).value_or("(stored)").toStdString(), "(stored)");
        EXPECT_EQ(testsupport::fileContents(path).toStdString(), c.after.toStdString());
        // As the program reads it at its next start.
        EXPECT_EQ(SettingsStore(defaults.path()).port().port, 9);
        const QSettings read(path, QSettings::IniFormat);
        EXPECT_EQ(read.value("StartUp/PORT").toString(), "9");
        QStringList keysAfter = read.allKeys();
        keysAfter.removeAll("StartUp/PORT");
        QStringList keys = keysBefore;
        keys.removeAll("StartUp/PORT");
        EXPECT_EQ(keysAfter, keys);
    }
}

TEST_F(SettingsStoreTest, aPipeInPlaceOfTheSettingsFileIsNeverOpened) {
    // Opened, a pipe would keep the program waiting for a writer for ever.
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    SettingsStore store(defaults.path());
    EXPECT_FALSE(store.port().stored);
    EXPECT_EQ(store.devicePath(3), "/dev/ttyUSB3");
    EXPECT_EQ(store.storePort(9).value_or("(stored)").toStdString(), "It is not a file");
    store.storeWindowPosition("frmStart", {1, 2});
    EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    QFile::remove(path);
}

TEST(DefaultsFile, aPipeInPlaceOfTheDefaultsFileIsToldAsUnreadableAndNeverOpened) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(kDefaultsFileName);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const SettingsStore store(dir.path());
    EXPECT_EQ(defaultsFileMessage(store.defaultsFilePath(), store.checkDefaults()).toStdString(),
              ("The defaults file " + path +
               " cannot be read (it is not a file), so the service code and the full access code do not work "
               "and the presets database cannot be opened.\nRestore the file from the installation; in a "
               "build from source, scripts/run puts it back.")
                  .toStdString());
    EXPECT_EQ(store.databaseKey(), "");
    EXPECT_FALSE(accessCodeMatches("QOLVP", store.accessCodeHash("Service")));
}

TEST_F(SettingsStoreTest, whatAStoreKilledBeforeItsRenameLeftIsRemovedButNotALinkOfItsName) {
    // (The user's own files of other names: the start-up test of the main window.)
    const QString path = SettingsStore(defaults.path()).userFilePath();
    const QDir folder = QFileInfo(path).dir();
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=7\n"));
    ASSERT_TRUE(testsupport::putFile(folder.filePath("mine.ini"), "mine"));
    const QString link = folder.filePath("Trivelm.ini.trivelm-unfinished-Ln4k9Z");
    ASSERT_TRUE(QFile::link(folder.filePath("mine.ini"), link));
    // The program killed after the new file was whole, before it took the old one's name.
    static QString leftOver;
    cardlink::FinishingCalls killed;
    killed.rename = [](const char* from, const char*) {
        leftOver = QFile::decodeName(from);
        return 0;
    };
    ASSERT_EQ(cardlink::writeWholeFile(path, "[StartUp]\nPORT=9\n", killed), std::nullopt);
    ASSERT_TRUE(QFileInfo(leftOver).isFile()) << leftOver.toStdString();

    SettingsStore(defaults.path()).removeUnfinishedWrites();
    EXPECT_FALSE(QFileInfo::exists(leftOver));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::fileContents(folder.filePath("mine.ini")), "mine");
    EXPECT_EQ(testsupport::fileContents(path), "[StartUp]\nPORT=7\n");
}

TEST_F(SettingsStoreTest, storingNeedsNoTemporaryFolder) {
    // Nothing can be made in the temporary folder: it is a file.
    const QString notAFolder = QDir(defaults.path()).filePath("file");
    ASSERT_TRUE(testsupport::putFile(notAFolder, "x"));
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    SettingsStore store(defaults.path());
    const std::optional<QString> stored = store.storePort(9);
    if (before)
        qputenv("TMPDIR", *before);
    else
        qunsetenv("TMPDIR");
    EXPECT_EQ(stored.value_or("(stored)").toStdString(), "(stored)");
    EXPECT_EQ(SettingsStore(defaults.path()).port().port, 9);
}

TEST(PositionValue, parsing) {
    const struct {
        const char* text;
        std::optional<TwipsPosition> position;
    } cases[] = {
        {"1200,900", TwipsPosition{1200, 900}},
        {"100,200,300,400", TwipsPosition{100, 200}},
        {"-300,200", TwipsPosition{-300, 200}},
        {" 10.5,20.5", TwipsPosition{10, 20}},
        {"", std::nullopt},
        {"1200", std::nullopt},
        {"abc,def", std::nullopt},
        {"100,", std::nullopt},
        {"1e30,5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePosition(c.text), c.position) << c.text;
    EXPECT_EQ(formatPosition({1200, 900}), "1200,900");
}

TEST(PositionValue, restoreRules) {
    const TwipsSize screen{15360, 11520};
    const TwipsPosition initial{300, 400};
    // Main window: whole window on the screen.
    EXPECT_EQ(restoreMainWindowPosition(std::nullopt, initial, screen, {5800, 4000}), initial);
    EXPECT_EQ(restoreMainWindowPosition(TwipsPosition{-300, 200}, initial, screen, {5800, 4000}),
              (TwipsPosition{0, 200}));
    EXPECT_EQ(restoreMainWindowPosition(TwipsPosition{20000, 200}, initial, screen, {5800, 4000}),
              (TwipsPosition{9560, 200}));
    EXPECT_EQ(restoreMainWindowPosition(TwipsPosition{0, 0}, initial, screen, {16000, 4000}),
              (TwipsPosition{-640, 0}));
    // Editor: half of the window on the screen.
    EXPECT_EQ(restoreEditorPosition(TwipsPosition{20000, 200}, initial, screen, {8000, 6000}),
              (TwipsPosition{11360, 200}));
    EXPECT_EQ(restoreEditorPosition(TwipsPosition{-5, 20000}, initial, screen, {8001, 6001}),
              (TwipsPosition{0, 11520 - 3000}));
    // Dialog: centred by default, pulled back near the edges, negatives become 0.
    EXPECT_EQ(restoreDialogPosition(std::nullopt, screen, {4000, 3000}), (TwipsPosition{5680, 4260}));
    EXPECT_EQ(restoreDialogPosition(TwipsPosition{15300, 11500}, screen, {4000, 3000}),
              (TwipsPosition{14860, 11020}));
    EXPECT_EQ(restoreDialogPosition(TwipsPosition{-50, 10}, screen, {4000, 3000}), (TwipsPosition{0, 10}));
    EXPECT_EQ(restoreDialogPosition(TwipsPosition{300, -1}, screen, {4000, 3000}), (TwipsPosition{300, 0}));
}

TEST_F(SettingsStoreTest, accessCodesCompareByHashAfterUpperCasing) {
    SettingsStore store(defaults.path());
    const QString stored = store.accessCodeHash("Service");
    EXPECT_FALSE(stored.contains("QOLVP"));
    EXPECT_TRUE(accessCodeMatches("QOLVP", stored));
    EXPECT_TRUE(accessCodeMatches("qolvp", stored));
    EXPECT_FALSE(accessCodeMatches(" QOLVP", stored));
    EXPECT_FALSE(accessCodeMatches("", stored));
    EXPECT_FALSE(accessCodeMatches("QOLVP", "no-salt-here"));
}

TEST_F(SettingsStoreTest, aStoredHashOneHexDigitOffRefusesTheRightCode) {
    const QString right = "ab:" + QCryptographicHash::hash("abQOLVP", QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(accessCodeMatches("QOLVP", right));
    const int firstDigit = 3; // after "ab:"
    for (int at : {firstDigit, firstDigit + 32, firstDigit + 63}) {
        SCOPED_TRACE(at);
        QString stored = right;
        stored[at] = stored[at] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_FALSE(accessCodeMatches("QOLVP", stored));
        EXPECT_FALSE(accessCodeMatches("qolvp", stored));
    }
}

TEST(DefaultsFile, aCodeWhoseDigitsAreWrittenInUpperCasePassesTheCheckAndUnlocks) {
    const QByteArray salt = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const QByteArray overLowerSalt =
        QCryptographicHash::hash(salt + "QOLVP", QCryptographicHash::Sha256).toHex();
    const QByteArray overUpperSalt =
        QCryptographicHash::hash(salt.toUpper() + "QOLVP", QCryptographicHash::Sha256).toHex();
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"the salt in upper case", salt.toUpper() + ":" + overLowerSalt},
        {"the hash in upper case", salt + ":" + overLowerSalt.toUpper()},
        {"both, the hash made over the salt as written", salt.toUpper() + ":" + overUpperSalt.toUpper()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::putFile(QDir(dir.path()).filePath(kDefaultsFileName),
                                         "[Database]\nKey=k\n[AccessCodes]\nService=" + c.stored +
                                             "\nFull=" + c.stored + "\n"));
        const SettingsStore store(dir.path());
        EXPECT_EQ(store.checkDefaults().state, SettingsStore::DefaultsCheck::State::Whole);
        EXPECT_TRUE(accessCodeMatches("qolvp", store.accessCodeHash("Service")));
        EXPECT_FALSE(accessCodeMatches("BRAVYN", store.accessCodeHash("Service")));
    }
}

TEST(ShippedDefaults, holdTheDatabaseKeyAndBothAccessCodes) {
    // The defaults file shipped beside the program.
    SettingsStore store(testsupport::buildDir());
    EXPECT_EQ(defaultsFileMessage(store.defaultsFilePath(), store.checkDefaults()), "");
    EXPECT_FALSE(store.databaseKey().isEmpty());
    EXPECT_TRUE(accessCodeMatches("qolvp", store.accessCodeHash("Service")));
    EXPECT_TRUE(accessCodeMatches("BRAVYN", store.accessCodeHash("Full")));
    EXPECT_FALSE(accessCodeMatches("BRAVYN", store.accessCodeHash("Service")));
}

namespace {

QString validCode(const QByteArray& salt, const QByteArray& code) {
    return salt + ":" + QCryptographicHash::hash(salt + code, QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(DefaultsFile, aFileThatIsNotWholeIsToldWithWhatDoesNotWorkTheEntriesAtFaultAndWhatToDo) {
    const QByteArray salt = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    const QByteArray service = validCode(salt, "QOLVP").toLatin1();
    const QByteArray full = validCode("c0ffee00c0ffee00c0ffee00c0ffee00", "BRAVYN").toLatin1();
    const QByteArray whole = "[Database]\nKey=secret\n[AccessCodes]\nService=" + service + "\nFull=" + full + "\n";
    const auto withService = [&](const QByteArray& entry) {
        QByteArray damaged = whole;
        return damaged.replace(service, entry);
    };
    const QString nothingWorks =
        "so the service code and the full access code do not work and the presets database cannot be opened.";
    const QString serviceEntry =
        "\nThe entry [AccessCodes] Service must be 32 hexadecimal digits, a colon and 64 hexadecimal digits.";
    const QString bothEntries =
        "\nThe entries [AccessCodes] Service and Full must each be 32 hexadecimal digits, "
        "a colon and 64 hexadecimal digits.";
    const QString keyEntry = " The entry [Database] Key must not be empty.";
    const QString keyEntryAlone = "\nThe entry [Database] Key must not be empty.";
    const QString restore =
        "\nRestore the file from the installation; in a build from source, scripts/run puts it back.";
    const struct {
        const char* name;
        std::optional<QByteArray> contents; // nothing: no file; "/": a folder in its place
        QString told;                       // after "The defaults file <path> "
    } cases[] = {
        {"whole", whole, {}},
        {"missing", std::nullopt, "is missing, " + nothingWorks + restore},
        {"a folder", QByteArray("/"), "cannot be read (it is not a file), " + nothingWorks + restore},
        {"empty", QByteArray(), "is damaged, " + nothingWorks + bothEntries + keyEntry + restore},
        {"garbage", QByteArray("\x89\xff\x01garbage\x7f\x80 ==== ]]][[ \xfe"),
         "is damaged, " + nothingWorks + bothEntries + keyEntry + restore},
        {"cut inside the service hash", whole.left(whole.indexOf(service) + 40),
         "is damaged, so the service code and the full access code do not work." + bothEntries + restore},
        {"without the database key", whole.mid(whole.indexOf("[AccessCodes]")),
         "is damaged, so the presets database cannot be opened." + keyEntryAlone + restore},
        {"NUL bytes before the codes' section",
         whole.left(whole.indexOf("[AccessCodes]")) + QByteArray(4, '\0') +
             whole.mid(whole.indexOf("[AccessCodes]")),
         "is damaged, so the service code and the full access code do not work." + bothEntries + restore},
        // Each part of the code's form: the salt and the hash, their lengths and their digits.
        // A NUL character, as a byte or as an escape, is no part of a key.
        {"a NUL byte inside the database key",
         QByteArray(whole).replace("Key=secret", QByteArray("Key=sec\0ret", 11)),
         "is damaged, so the presets database cannot be opened.\nThe entry [Database] Key must not hold a "
         "NUL "
         "character." +
             restore},
        {"an escaped NUL inside the database key", QByteArray(whole).replace("Key=secret", "Key=sec\\0ret"),
         "is damaged, so the presets database cannot be opened.\nThe entry [Database] Key must not hold a "
         "NUL "
         "character." +
             restore},
        {"the code as plain text", withService("QOLVP"),
         "is damaged, so the service code does not work." + serviceEntry + restore},
        {"a NUL byte inside the salt", withService(service.left(7) + '\0' + service.mid(8)),
         "is damaged, so the service code does not work." + serviceEntry + restore},
        {"a salt one digit short", withService(service.mid(1)),
         "is damaged, so the service code does not work." + serviceEntry + restore},
        {"a salt that is not hexadecimal", withService("g" + service.mid(1)),
         "is damaged, so the service code does not work." + serviceEntry + restore},
        {"a hash one digit too long", withService(service + "0"),
         "is damaged, so the service code does not work." + serviceEntry + restore},
        {"a hash that is not hexadecimal", withService(service.chopped(1) + "g"),
         "is damaged, so the service code does not work." + serviceEntry + restore},
        {"the full code without its colon",
         QByteArray(whole).replace(full, QByteArray(full).replace(':', "")),
         "is damaged, so the full access code does not work.\nThe entry [AccessCodes] Full must be 32 "
         "hexadecimal digits, a colon and 64 hexadecimal digits." +
             restore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(kDefaultsFileName);
        if (c.contents == QByteArray("/")) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (c.contents) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.contents);
        }
        const SettingsStore store(dir.path());
        EXPECT_EQ(store.defaultsFilePath(), path);
        const QString told = defaultsFileMessage(store.defaultsFilePath(), store.checkDefaults());
        EXPECT_EQ(told.toStdString(),
                  (c.told.isEmpty() ? QString() : "The defaults file " + path + " " + c.told).toStdString());
    }
}

namespace {

const QByteArray kOldUserFile = "[StartUp]\nPORT=7\n\n[frmStart]\nLayout=\"1200,900\"\n";

// The user's file holds kOldUserFile; with failing() in force the store is asked to store a port and a
// position. Each is refused with the reason, and the file and the settings stay as they were.
void expectTheOldSettingsKept(const QString& defaultsDir, const std::function<std::shared_ptr<void>()>& failing,
                              const std::function<void(const QString&)>& checkReason) {
    SettingsStore store(defaultsDir);
    const QString path = store.userFilePath();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOldUserFile);
    }
    store.value("StartUp", "PORT"); // as the program reads it before it stores anything
    std::optional<QString> port, position;
    {
        const std::shared_ptr<void> failure = failing();
        port = store.storePort(9);
        position = store.setValue("frmStart", "Layout", "10,20");
    }
    ASSERT_TRUE(port.has_value());
    ASSERT_TRUE(position.has_value());
    checkReason(*port);
    checkReason(*position);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kOldUserFile);
    EXPECT_EQ(store.port().port, 7);
    EXPECT_EQ(SettingsStore(defaultsDir).port().port, 7);
    EXPECT_EQ(SettingsStore(defaultsDir).windowPosition("frmStart"), (TwipsPosition{1200, 900}));
}

} // namespace

TEST_F(SettingsStoreTest, onAFullDiskTheSettingsFileStaysAsItWasAndTheReasonIsTold) {
    const QString folder = QFileInfo(SettingsStore(defaults.path()).userFilePath()).path();
    testsupport::FullFolder full(folder);
    if (!full.mounted()) GTEST_SKIP() << "this test may not mount a file system here";
    expectTheOldSettingsKept(
        defaults.path(),
        [&] {
            full.fill();
            return std::shared_ptr<void>();
        },
        [](const QString& reason) { EXPECT_EQ(reason, "No space left on device"); });
}

TEST_F(SettingsStoreTest, pastAFileSizeLimitTheSettingsFileStaysAsItWas) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsStore(defaults.path()).userFilePath()).path()));
    expectTheOldSettingsKept(
        defaults.path(), [] { return std::make_shared<testsupport::FileSizeLimit>(16); },
        [](const QString& reason) { EXPECT_FALSE(reason.isEmpty()); });
}

TEST_F(SettingsStoreTest, aStoreThatWouldNotBeReadBackIsRefusedWithTheReasonAndTheFileKept) {
    const std::string hidden =
        " keeps the entry PORT of [StartUp] from being read; rename or remove that section.";
    const struct {
        const char* name;
        QByteArray file;
        const char* section;
        const char* key;
        std::string reason;
    } cases[] = {
        // QSettings looks a key up only in the last section whose name sorts at or before the key: one
        // that sorts between [StartUp] and StartUp/PORT keeps every PORT line from being read.
        {"a section of StartUp", "[StartUp]\nPORT=4\n[StartUp\\A]\nx=1\n", "StartUp", "PORT",
         "Its section [StartUp\\A]" + hidden},
        {"one without [StartUp]", "; mine\n[StartUp\\0]\n", "StartUp", "PORT",
         "Its section [StartUp\\0]" + hidden},
        // The entry goes to [A\B], which QSettings reads first; but a second look-up reads [A] too, whose
        // line of the key then counts: the value does not come back, and the old text is put back.
        {"a key of two parts", "[A]\nB\\C=4\n[A\\B]\nx=1\n", "A", "B/C",
         "It does not give back the value stored, so it is left as it was."},
    };
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::putFile(path, c.file));
        SettingsStore store(defaults.path());
        EXPECT_EQ(store.setValue(c.section, c.key, "9").value_or("(stored)").toStdString(), c.reason);
        EXPECT_EQ(testsupport::fileContents(path), c.file);
    }
}

TEST_F(SettingsStoreTest, aLinkInTheFilesPlaceStaysALinkAndTheFileItNamesIsWrittenMadeWhereMissing) {
    const QString path = SettingsStore(defaults.path()).userFilePath();
    const QDir folder = QFileInfo(path).dir();
    ASSERT_TRUE(QDir().mkpath(folder.filePath("kept")));
    const struct {
        const char* name;
        QString link;      // what the link at the file's place holds
        QString second;    // a second link, the one it names, holds this; none when empty
        QString written;   // the file written, from the settings folder
        QByteArray before; // the file it names before; none when empty
    } cases[] = {
        {"dangling, relative", "kept/mine.ini", {}, "kept/mine.ini", {}},
        {"dangling, absolute", folder.filePath("kept/mine.ini"), {}, "kept/mine.ini", {}},
        {"to a dangling link", "second.ini", "kept/mine.ini", "kept/mine.ini", {}},
        {"to a file", "kept/mine.ini", {}, "kept/mine.ini", "; mine\n[StartUp]\nPORT=7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QFile::remove(folder.filePath("second.ini"));
        QFile::remove(folder.filePath(c.written));
        ASSERT_EQ(::symlink(QFile::encodeName(c.link).constData(), QFile::encodeName(path).constData()), 0);
        if (!c.second.isEmpty()) {
            ASSERT_EQ(::symlink(QFile::encodeName(c.second).constData(),
                                QFile::encodeName(folder.filePath("second.ini")).constData()),
                      0);
        }
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(testsupport::putFile(folder.filePath(c.written), c.before));
        }
        SettingsStore store(defaults.path());
        EXPECT_EQ(store.storePort(9).value_or("(stored)").toStdString(), "(stored)");
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(testsupport::fileContents(folder.filePath(c.written)).toStdString(),
                  (c.before.isEmpty() ? QByteArray("[StartUp]\nPORT=9\n")
                                      : QByteArray(c.before).replace("PORT=7", "PORT=9"))
                      .toStdString());
        EXPECT_EQ(SettingsStore(defaults.path()).port().port, 9);
    }
    QFile::remove(path);
    QFile::remove(folder.filePath("second.ini"));
}

TEST_F(SettingsStoreTest, aRewriteKeepsTheFilesOwnerGroupAndPermissions) {
    // Root stores (the program run through sudo) into a user's file: it stays the user's. Only root may
    // give the file away; the permissions are kept whoever stores.
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=7\n"));
    const QByteArray name = QFile::encodeName(path);
    const bool givenAway = ::chown(name.constData(), 4242, 4243) == 0;
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    EXPECT_EQ(SettingsStore(defaults.path()).storePort(9).value_or("(stored)").toStdString(), "(stored)");
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(testsupport::fileContents(path).toStdString(), "[StartUp]\nPORT=9\n");
    if (!givenAway) GTEST_SKIP() << "the owner and group were not checked: this test may not give a file away";
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4243u);
}

TEST_F(SettingsStoreTest, aPlaceThatPutsTheWindowOnTheSamePixelsIsNotWrittenAgain) {
    // The window stands where the stored place put it (1 twip is no pixel) and closes there: its place in
    // twips, from its pixels, is stored.
    const struct {
        QByteArray stored;
        TwipsPosition closedAt;
        bool written;
    } cases[] = {
        {"Layout=\"1,2\"", {0, 0}, false},          {"Layout=1,2", {0, 0}, false},
        {"Layout = 7,-7 ; by hand", {0, 0}, false}, {"Layout=1200,900", {1200, 900}, false},
        {"Layout=1199.6,900", {1200, 900}, false},  {"Layout=8,0", {0, 0}, true}, // 8 twips round to a pixel
        {"Layout=-300,200", {0, 200}, true},
    };
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QByteArray file = "[frmStart]\n" + c.stored + "\n";
        ASSERT_TRUE(testsupport::putFile(path, file));
        SettingsStore(defaults.path()).storeWindowPosition("frmStart", c.closedAt);
        if (c.written)
            EXPECT_EQ(SettingsStore(defaults.path()).windowPosition("frmStart"), c.closedAt);
        else
            EXPECT_EQ(testsupport::fileContents(path), file);
    }
}

namespace {

// Creates something of a leftover's name that is no regular file.
bool makeSpecial(const QString& path, const char* kind) {
    const QByteArray name = QFile::encodeName(path);
    if (QByteArray(kind) == "pipe") return ::mkfifo(name.constData(), 0600) == 0;
    if (QByteArray(kind) == "device") return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (QByteArray(kind) == "link") return QFile::link(path + ".target", path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Another instance of the program (tests/shell/trivelm-settings-writer), storing rounds entries
// "<prefix><n>" = n under section of the same settings file, one store after the other.
class OtherProgram {
public:
    OtherProgram(const QString& defaultsDir, const QString& section, int rounds) {
        m_process.start(testsupport::buildDir() + QStringLiteral("/tests/shell/trivelm-settings-writer"),
                        {defaultsDir, section, QStringLiteral("k"), QString::number(rounds)});
        while (m_process.state() != QProcess::NotRunning && !m_process.canReadLine())
            m_process.waitForReadyRead(5000);
        m_started = m_process.readLine().trimmed() == "started";
    }
    ~OtherProgram() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }
    bool running() { return !m_process.waitForFinished(0) && m_process.state() != QProcess::NotRunning; }
    // Its failed stores, once it has ended: none when it stored each entry.
    QString failures() {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(120000))
            return QStringLiteral("(it did not end)");
        return QString::fromLocal8Bit(m_process.readAllStandardError()) +
               (m_process.exitCode() != 0 ? QStringLiteral("exit code %1").arg(m_process.exitCode())
                                          : QString());
    }

private:
    QProcess m_process;
    bool m_started = false;
};

// The entries "k<n>" of section 0 to rounds - 1 that the file does not hold with their value.
QStringList lostEntries(const QString& path, const QString& section, int rounds) {
    const QSettings file(path, QSettings::IniFormat);
    QStringList lost;
    for (int n = 0; n < rounds; ++n)
        if (file.value(QStringLiteral("%1/k%2").arg(section).arg(n)).toString() != QString::number(n))
            lost << QStringLiteral("%1/k%2").arg(section).arg(n);
    return lost;
}

} // namespace

TEST_F(SettingsStoreTest, twoProgramsStoringAtOnceLoseNoStore) {
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=5\n"));
    constexpr int kRounds = 150;
    OtherProgram other(defaults.path(), "Theirs", kRounds);
    ASSERT_TRUE(other.started());
    for (int n = 0; n < kRounds; ++n) {
        SettingsStore store(defaults.path());
        EXPECT_EQ(store.setValue("Mine", QStringLiteral("k%1").arg(n), QString::number(n))
                      .value_or("(stored)")
                      .toStdString(),
                  "(stored)");
    }
    EXPECT_EQ(other.failures().toStdString(), "");
    EXPECT_EQ(lostEntries(path, "Mine", kRounds).join(' ').toStdString(), "");
    EXPECT_EQ(lostEntries(path, "Theirs", kRounds).join(' ').toStdString(), "");
    EXPECT_EQ(SettingsStore(defaults.path()).port().port, 5);
}

TEST_F(SettingsStoreTest, aStartWhileAnotherProgramStoresKeepsEachOfItsStores) {
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // A file that takes a while to write: the other program's new file stands beside it each time.
    ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=5\n; " + QByteArray(4 << 20, 'x') + "\n"));
    constexpr int kRounds = 30;
    const SettingsStore starting(defaults.path());
    OtherProgram other(defaults.path(), "Theirs", kRounds);
    ASSERT_TRUE(other.started());
    while (other.running())
        starting.removeUnfinishedWrites();
    EXPECT_EQ(other.failures().toStdString(), "");
    EXPECT_EQ(lostEntries(path, "Theirs", kRounds).join(' ').toStdString(), "");
}

TEST_F(SettingsStoreTest, aStartRemovesOnlyRegularFilesOfTheLeftoversNameBesideTheFileWritten) {
    const QString path = SettingsStore(defaults.path()).userFilePath();
    const QDir folder = QFileInfo(path).dir();
    const QDir elsewhere(QDir(defaults.path()).filePath("elsewhere"));
    const struct {
        const char* name;
        bool linked;      // the settings file is a link to elsewhere/mine.ini
        const char* kind; // "file", or what else stands there
        bool removed;
    } cases[] = {
        {"a file", false, "file", true},
        {"a pipe", false, "pipe", false},
        {"a socket", false, "socket", false},
        {"a device", false, "device", false},
        {"a link", false, "link", false},
        {"a file beside a link's file", true, "file", true},
        {"a pipe beside a link's file", true, "pipe", false},
    };
    QString notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        ASSERT_TRUE(QDir().mkpath(elsewhere.path()));
        if (c.linked) {
            ASSERT_TRUE(testsupport::putFile(elsewhere.filePath("mine.ini"), "[StartUp]\nPORT=7\n"));
            ASSERT_TRUE(QFile::link(elsewhere.filePath("mine.ini"), path));
        } else {
            ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=7\n"));
        }
        const QString leftover = c.linked ? elsewhere.filePath("mine.ini.trivelm-unfinished-Ab3dE9")
                                          : folder.filePath("Trivelm.ini.trivelm-unfinished-Ab3dE9");
        if (QByteArray(c.kind) == "file") {
            ASSERT_TRUE(testsupport::putFile(leftover, "[StartUp]\nPORT=9\n"));
        } else if (!makeSpecial(leftover, c.kind)) {
            // Only root may make a device.
            ASSERT_STREQ(c.kind, "device");
            notRun = QStringLiteral("the case \"%1\" did not run: this test may not make a device").arg(c.name);
            continue;
        }
        SettingsStore(defaults.path()).removeUnfinishedWrites();
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(leftover).constData(), &st) != 0, c.removed);
        EXPECT_EQ(SettingsStore(defaults.path()).port().port, 7);
    }
    QDir(folder).removeRecursively();
    if (!notRun.isEmpty()) GTEST_SKIP() << notRun.toStdString();
}

TEST_F(SettingsStoreTest, quotesLeftOpenInTheStoredEntrysValueKeepEveryLineAfterIt) {
    // The open quotes take in the lines after them as the value; the store replaces the entry's own line
    // and keeps those lines, which then read as the user wrote them.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        // A line of the key among them is the one read once they are lines of their own.
        {"a line of the key after it", "[StartUp]\nPORT=\"7\nPORT=8 ; mine\n", "[StartUp]\nPORT=9\nPORT=9 ; mine\n"},
        {"with carriage returns", "[StartUp]\r\nPORT=\"7\r\n; my notes\r\n[Other]\r\nKey=1",
         "[StartUp]\r\nPORT=9\r\n; my notes\r\n[Other]\r\nKey=1"},
        {"a comment and a section", "[StartUp]\nPORT=\"7\n; my notes\n[Other]\nKey=1\n",
         "[StartUp]\nPORT=9\n; my notes\n[Other]\nKey=1\n"},
    };
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::putFile(path, c.before));
        EXPECT_EQ(SettingsStore(defaults.path()).storePort(9).value_or("(stored)").toStdString(), "(stored)");
        EXPECT_EQ(testsupport::fileContents(path).toStdString(), c.after.toStdString());
        EXPECT_EQ(SettingsStore(defaults.path()).port().port, 9);
    }
    // (The last file's section.)
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Other/Key").toString(), "1");
}

namespace {

// A store or start-up's sweep, on a thread of its own: its answer and how long it took. One that still
// runs after 8 s (it waits in an open() of a pipe) is given writers to the pipe until it ends, so that
// the test fails instead of hanging; it counts as having taken for ever.
struct Timed {
    std::optional<QString> answer;
    qint64 ms = std::numeric_limits<qint64>::max();
};

Timed timed(const QString& lockPath, const std::function<std::optional<QString>()>& run) {
    QElapsedTimer clock;
    clock.start();
    std::future<std::optional<QString>> done = std::async(std::launch::async, run);
    if (done.wait_for(std::chrono::seconds(8)) == std::future_status::ready) return {done.get(), clock.elapsed()};
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = ::open(QFile::encodeName(lockPath).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return {done.get()};
}

// The text of a lock that a program now gone left: a lock as the program writes it, with the number of a
// process that has ended.
QByteArray lockOfAProgramGone(const QString& folder) {
    QLockFile own(QDir(folder).filePath("own.lock"));
    if (!own.tryLock(0)) return {};
    QByteArray text = testsupport::fileContents(own.fileName());
    own.unlock();
    QProcess ended;
    ended.start("true", {});
    const qint64 pid = ended.processId();
    ended.waitForFinished();
    return QByteArray::number(pid) + text.mid(text.indexOf('\n'));
}

} // namespace

TEST_F(SettingsStoreTest, whatStandsAtTheLocksPlaceIsToldAtOnceOrCountsForNothing) {
    const QString path = SettingsStore(defaults.path()).userFilePath();
    const QDir folder = QFileInfo(path).dir();
    const QString lock = path + ".lock";
    const QString leftover = path + ".trivelm-unfinished-Ab3dE9";
    const QByteArray gone = lockOfAProgramGone(defaults.path());
    ASSERT_FALSE(gone.isEmpty());
    const auto link = [&](const char* to) {
        return [&lock, to] { return ::symlink(to, QFile::encodeName(lock).constData()) == 0; };
    };
    const struct {
        const char* name;
        std::function<bool()> make;
        const char* stands; // what the answer names; none where the lock counts for nothing
    } cases[] = {
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; }, "a pipe"},
        {"a folder", [&] { return QDir().mkdir(lock); }, "a folder"},
        {"a link to a file", link("mine.txt"), "a symbolic link"},
        {"a link to nothing", link("nothing-here"), "a symbolic link to nothing"},
        {"an empty file", [&] { return testsupport::putFile(lock, ""); }, nullptr},
        {"the lock of a program gone", [&] { return testsupport::putFile(lock, gone); }, nullptr},
    };
    const auto clear = [&] {
        QDir(lock).removeRecursively();
        QFile::remove(lock);
        QFile::remove(leftover);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::stepReached(c.name);
        clear();
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=7\n"));
        ASSERT_TRUE(testsupport::putFile(folder.filePath("mine.txt"), "mine"));
        ASSERT_TRUE(c.make());
        const Timed store = timed(lock, [&] { return SettingsStore(defaults.path()).storePort(9); });
        EXPECT_LT(store.ms, 1000);
        EXPECT_EQ(store.answer.value_or("(stored)").toStdString(),
                  c.stands ? ("Its lock " + lock + " is " + c.stands + ", not a file: remove it.").toStdString()
                           : "(stored)");
        EXPECT_EQ(testsupport::fileContents(path).toStdString(),
                  c.stands ? "[StartUp]\nPORT=7\n" : "[StartUp]\nPORT=9\n");
        EXPECT_EQ(testsupport::fileContents(folder.filePath("mine.txt")), "mine");

        // Start-up's sweep: it removes a leftover only under the lock.
        testsupport::stepReached(QString(c.name) + ", the sweep");
        if (!c.stands) {
            ASSERT_TRUE(c.make());
        }
        ASSERT_TRUE(testsupport::putFile(leftover, "[StartUp]\nPORT=8\n"));
        const Timed sweep = timed(lock, [&] {
            SettingsStore(defaults.path()).removeUnfinishedWrites();
            return std::optional<QString>();
        });
        EXPECT_LT(sweep.ms, 1000);
        EXPECT_EQ(QFileInfo::exists(leftover), c.stands != nullptr);
        // What is not a file stays as it stood; a lock that counted for nothing is gone.
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(lock).constData(), &st) == 0, c.stands != nullptr);
    }
    clear();
}

TEST_F(SettingsStoreTest, anEmptyLockThatAnotherProgramHoldsIsWaitedFor) {
    // Another program has just made its lock and holds it, and has not yet written its process into it.
    const QString path = SettingsStore(defaults.path()).userFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(testsupport::putFile(path, "[StartUp]\nPORT=7\n"));
    const QString lock = path + ".lock";
    ASSERT_TRUE(testsupport::putFile(lock, ""));
    const int theirs = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(theirs, 0);
    ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
    std::future<std::optional<QString>> store =
        std::async(std::launch::async, [&] { return SettingsStore(defaults.path()).storePort(9); });
    // Well past the age at which a lock that no program holds counts for nothing.
    EXPECT_TRUE(store.wait_for(std::chrono::seconds(1)) == std::future_status::timeout)
        << "the store did not wait for the other program's lock";
    EXPECT_TRUE(QFileInfo(lock).isFile());
    EXPECT_EQ(testsupport::fileContents(path).toStdString(), "[StartUp]\nPORT=7\n");
    // Its store ends: the lock goes.
    QFile::remove(lock);
    ::close(theirs);
    EXPECT_EQ(store.get().value_or("(stored)").toStdString(), "(stored)");
    EXPECT_EQ(testsupport::fileContents(path).toStdString(), "[StartUp]\nPORT=9\n");
}
