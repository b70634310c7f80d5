// The "&Presets" items that work on the card memory: loading the presets database into the preset
// area of the simulated card, reading the stamp's version, and the card-memory dump's prompt.

#include "program_fixture.h"
#include "test_support.h"

#include "dialogs.h"
#include "frmWait.h"
#include "module_state.h"
#include "presets_database.h"
#include "presetsdb_fixture.h"
#include "shell_state.h"
#include "stored_register.h"
#include "window_registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace shell;
using namespace mainwindow;
using testsupport::ProgramFixture;
using testsupport::storedRegister;

// The messages as the user reads them.
namespace {
constexpr char kLoadPresetsText[] = "You are about to load Database of Presets to Memory of Trivelm.";
constexpr char kLoadingOkText[] = "Loading is OK.";
constexpr char kNotCompatibleText[] = "Wrong Loading. Database is not compatible.";
constexpr char kNotWrittenText[] = "Wrong Loading. Data is not written.";
constexpr char kDbVersionNotReadText[] = "Autopresets DB Version could not be read from the card.";
constexpr char kLoadingNotice[] = "Loading. Wait a minute...";
} // namespace

namespace {

// The record's registers in card order.
const char* const kRecordColumns[] = {"01",  "02",  "03",   "04",  "05",  "06",  "07",  "08",  "09",  "0AH",
                                      "0BH", "0CH", "0DH",  "0EH", "0FH", "10H", "11H", "12H", "13H", "15H",
                                      "08T", "09T", "0AHT", "32H", "33H", "34H", "36H", "37H", "38H", "39H"};
const int kSlotLines[] = {480, 600, 720, 768, 864, 960, 1024, 1080, 1200};

class PresetLoadingTest : public ProgramFixture {
protected:
    // Storing port 3 in the StartUp settings before the start lets the program connect while
    // starting, which the assertion below requires; the look is then set so the Presets items are
    // reachable.
    void startConnected() {
        storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_TRUE(cardlink::state().Connected);
        window().applyLook(Look::FullCode);
        // A memory write ends when the card's input falls silent: its pause must take some real time.
        clock.pauseScale = 0.05;
        // Filling the whole card memory with one known byte lets the tests see exactly which bytes
        // a loading wrote; an untouched card compares equal to 64 KiB of this byte.
        sim.cardMemory().fill('\xA5');
        // Frames and boxes from the start are dropped, so the checks see only what the loading
        // itself sends and shows.
        sim.clearFrames();
        dialogs::clear();
    }

    // The card memory a whole loading of the open database gives, and the progress of each record.
    QByteArray expectedMemory(QList<int>& progress) {
        // Rebuilds from the open database what a complete loading must leave in memory, without
        // going through the program's own loading code.
        const presetsdb::Database* db = cardlink::state().Db;
        QByteArray memory = sim.cardMemory();
        const QStringList rates = shell::shellState().ResolutionLists->vGroups;
        struct Preset {
            int group;
            int lines;
            QByteArray record;
        };
        QList<Preset> presets;
        const QStringList names = *db->listPresetNames();
        for (const QString& name : names) {
            const presetsdb::PresetRow row = **db->findPreset(presetsdb::PresetTable::Defaults, name);
            // A preset's group is the index of its vertical rate in the resolution lists' groups,
            // so presets with the same rate share one 0x200-byte block.
            Preset p{static_cast<int>(rates.indexOf(QString::number(row.vertical()))), 0, {}};
            for (const char* column : kRecordColumns)
                p.record.append(static_cast<char>(*storedRegister(row, QString::fromLatin1(column))));
            // The line count is stored low byte first: 38H = 0x00 and 39H = 0x03 give 768.
            p.lines = *storedRegister(row, "38H") + 256 * *storedRegister(row, "39H");
            presets << p;
        }
        // Ordering by group and then by line count gives the order the loading writes its records,
        // so the progress list below comes out in the same order the progress bar shows.
        std::sort(presets.begin(), presets.end(), [](const Preset& a, const Preset& b) {
            return std::pair(a.group, a.lines) < std::pair(b.group, b.lines);
        });
        int previousGroup = -1;
        int row = 0;
        for (const Preset& p : presets) {
            // The row restarts at 1 with each new group: the third preset of group 2 reports
            // progress 2 * 16 + 3 = 35.
            row = p.group == previousGroup ? row + 1 : 1;
            previousGroup = p.group;
            // The slot is the line count's index in kSlotLines, so 768 lands in slot 3.
            const int slot = static_cast<int>(
                std::find(std::begin(kSlotLines), std::end(kSlotLines), p.lines) - std::begin(kSlotLines));
            // Each record is 30 bytes, one per column, at 0x2000 + group * 0x200 + slot * 0x20;
            // group 1, slot 3 gives 0x2260.
            memory.replace(0x2000 + p.group * 0x200 + slot * 0x20, 30, p.record);
            progress << p.group * 16 + row;
        }
        // The stamp's 24 bytes at 0x18E0 are expected only after a loading that wrote every
        // record.
        memory.replace(0x18E0, 24, "UVersion 2.06 01/23/2009");
        return memory;
    }

    // The answer is queued before the item is triggered because the confirmation box opens inside
    // the trigger; settle then lets the whole loading run.
    void load(MsgAnswer answer = MsgAnswer::Ok) {
        dialogs::answerNextMessage(answer);
        action("mnuAutoPresets")->trigger();
        settle();
    }

    // Every loading starts with the confirmation, so it leads the expected messages; afterwards
    // the item and Disconnect must be enabled again, the notice hidden and the wait window gone.
    void expectEndedWith(const QStringList& messages) {
        QStringList expected{kLoadPresetsText};
        expected << messages;
        EXPECT_EQ(dialogs::shownMessages(), expected);
        EXPECT_TRUE(enabled("mnuAutoPresets"));
        EXPECT_TRUE(enabled("cmdDisconnect"));
        EXPECT_FALSE(shown("txtMsg"));
        EXPECT_EQ(waitWindow(), nullptr);
    }

    // Read-backs are removed so that only the commands that change the card remain.
    QStringList memoryCommands() {
        QStringList c = commandsReceived();
        c.removeAll("RDDB");
        return c;
    }
};

} // namespace

TEST_F(PresetLoadingTest, fillsThePresetAreaFromTheDatabaseAndStampsIt) {
    startConnected();
    QList<int> expectedProgress;
    const QByteArray expected = expectedMemory(expectedProgress);
    // More than 20 presets make the progress check cover several groups and rows.
    ASSERT_GT(expectedProgress.size(), 20);

    // While it runs: the item and Disconnect disabled, the progress window and the notice shown.
    QList<int> progress;
    bool busyLook = true;
    auto watch =
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
            // Only record writes are sampled: frames other than WRDB, and the write whose address
            // bytes 6 and 7 are 0x18E0, which is the stamp, are skipped.
            if (!f.bytes.startsWith("WRDB") || f.bytes.mid(6, 2) == QByteArray("\x18\xE0", 2)) return;
            const frmWait* wait = waitWindow();
            busyLook = busyLook && !enabled("mnuAutoPresets") && !enabled("cmdDisconnect") &&
                       wait != nullptr && wait->isVisible() && wait->ProgBar()->maximum() == 255 &&
                       shown("txtMsg") && text("txtMsg") == kLoadingNotice;
            // The bar's value is taken at each record write, so its sequence must match the group
            // * 16 + row list.
            if (wait != nullptr) progress << wait->ProgBar()->value();
        });
    {
        // The boxes this loading may show are declared only for the span of the load.
        const testsupport::ExpectedBoxes expected({kLoadingOkText});
        load();
    }
    QObject::disconnect(watch);

    EXPECT_EQ(sim.cardMemory(), expected);
    EXPECT_TRUE(busyLook);
    EXPECT_EQ(progress, expectedProgress);
    expectEndedWith({kLoadingOkText});
    EXPECT_EQ(dialogs::shown()[0].title, "Database of Ptesets");
    EXPECT_EQ(dialogs::shown()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(clock.pauses().last(), 2000); // "Loading OK." stays before the progress window goes
}

// The box that ends a loading waits for the user, not for the card: over it the pointer is the normal
// one, though the loading before it showed the busy one.
TEST_F(PresetLoadingTest, theBoxAtTheEndShowsTheNormalPointer) {
    startConnected();
    // Here the final box is a real modal one, so the pointer over it can be seen; a timer every 20
    // ms plays the user and clicks Ok only on the loading's final box.
    dialogs::setUnattended(false);
    const testsupport::RealBoxes realBoxes({kLoadingOkText});
    testsupport::PointerWatch watch;
    qint64 busyBeforeBox = -1;
    bool boxSeen = false, busyOverBox = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->text() != kLoadingOkText) return;
        boxSeen = true;
        busyBeforeBox = watch.firstBusyMs();
        busyOverBox = testsupport::PointerWatch::busyNow();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    user.start(20);
    load();
    ASSERT_TRUE(boxSeen);
    // The busy pointer has to be recorded during the loading; the -1 start value, left when the
    // box is never reached, fails this check too.
    EXPECT_GE(busyBeforeBox, 300) << "the loading did not show the busy pointer";
    EXPECT_FALSE(busyOverBox);
    EXPECT_FALSE(testsupport::PointerWatch::busyNow());
}

TEST_F(PresetLoadingTest, cancelWritesNothing) {
    startConnected();
    load(MsgAnswer::Cancel);
    EXPECT_TRUE(sim.frames().isEmpty());
    expectEndedWith({});
}

TEST_F(PresetLoadingTest, aDatabaseTheAreaCannotHoldWritesNothing) {
    // Only the line-count registers are set, split low and high: 600 gives 88 and 2.
    auto preset = [](const char* name, int rate, int lines) {
        presetsdb::SaveAsRequest p;
        p.name = name;
        p.nameSort = name;
        p.vertical = rate;
        p.registers = {{presetsdb::RegisterColumn::R38H, lines % 256},
                       {presetsdb::RegisterColumn::R39H, lines / 256}};
        return p;
    };
    // The first case puts two 600-line presets at rate 60 in one group, so both need the same
    // slot; the second asks for 900 lines, which kSlotLines has no slot for.
    const struct {
        const char* name;
        QList<presetsdb::SaveAsRequest> presets;
    } cases[] = {
        {"two presets of one line count",
         {preset("800x600x60", 60, 600), preset("1024x768x75", 75, 768), preset("832x600x60", 60, 600)}},
        {"a line count without a slot", {preset("800x600x60", 60, 600), preset("1152x900x60", 60, 900)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is stopped before each case, so the next start opens the database just
        // built.
        program.reset();
        presetsdb::SeedContent seed;
        seed.vValues = {{60, 3000}, {75, 2600}, {0, 25}};
        seed.hBorders = {300, 400};
        seed.presets = c.presets;
        QTemporaryDir dbDir;
        databasePath = presetsdb_test::buildSmallDatabase(dbDir, seed);
        startConnected();
        {
            const testsupport::ExpectedBoxes expected({kNotCompatibleText});
            load();
        }
        EXPECT_TRUE(memoryCommands().isEmpty()) << memoryCommands().join(' ').toStdString();
        // Refusing an incompatible database must happen before any write, so the memory keeps its
        // fill byte everywhere, the stamp area included.
        EXPECT_EQ(sim.cardMemory(), QByteArray(64 * 1024, '\xA5'));
        expectEndedWith({kNotCompatibleText});
        EXPECT_TRUE(clock.pauses().contains(2000));
        program.reset();
    }
}

TEST_F(PresetLoadingTest, aRecordThatDoesNotReadBackWholeEndsWithoutTheStamp) {
    startConnected();
    // The card keeps the first record's 20th byte wrong: the first sixteen still read back right.
    int reads = 0;
    auto spoil =
        QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [&](const cardsim::FrameRecord& f) {
            // The second read asks from 16 bytes into the first record, so subtracting 16 from its
            // big-endian address gives the record's start; inverting byte 19 makes that byte
            // always differ from what was written.
            if (f.bytes.startsWith("RDDB") && ++reads == 2) {
                const int address =
                    (static_cast<quint8>(f.bytes.at(6)) << 8 | static_cast<quint8>(f.bytes.at(7))) - 16;
                sim.cardMemory()[address + 19] = static_cast<char>(~sim.cardMemory().at(address + 19));
            }
        });
    {
        const testsupport::ExpectedBoxes expected({kNotWrittenText});
        load();
    }
    QObject::disconnect(spoil);
    // One write and two reads, then the loading stops: no later record is written and the stamp is
    // not written.
    EXPECT_EQ(commandsReceived(), QStringList({"WRDB", "RDDB", "RDDB"}));
    EXPECT_EQ(sim.cardMemory().mid(0x18E0, 24), QByteArray(24, '\xA5'));
    expectEndedWith({kNotWrittenText});
}

TEST_F(PresetLoadingTest, theVersionOfTheStampTheCardHolds) {
    const testsupport::ExpectedBoxes expected(
        {"Autopresets DB Version is  2.06 ", kDbVersionNotReadText, "No connection with card"});
    startConnected();
    sim.cardMemory().replace(0x18E0, 24, "UVersion 2.06 01/23/2009");
    action("mnuDBversion")->trigger();
    // The card stays silent for the second read, which yields the not-read message rather than a
    // version.
    sim.setFault(cardsim::Fault::Silence, 0, 1);
    action("mnuDBversion")->trigger();
    EXPECT_EQ(dialogs::shownMessages(),
              QStringList({"Autopresets DB Version is  2.06 ", kDbVersionNotReadText}));
    EXPECT_EQ(commandsReceived(), QStringList({"RDDB", "RDDB"}));

    // Not connected: no card traffic.
    dialogs::clear();
    sim.clearFrames();
    // Once disconnected, the item must answer with a box alone and send no frame.
    child<QPushButton>("cmdDisconnect")->click();
    action("mnuDBversion")->trigger();
    EXPECT_EQ(dialogs::shownMessages(), QStringList({"No connection with card"}));
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST_F(PresetLoadingTest, theDumpOpensAtAPageFromZeroToSevenC) {
    bool mainEnabled = true;
    bool waitShown = false;
    QString page;
    // The factory records the state at the moment the dump window is made: whether the main window
    // was disabled, whether the wait window showed, and which page was chosen.
    windowRegistry().registerFactory("frmReadEEPresets", [&] {
        mainEnabled = window().isEnabled();
        waitShown = waitWindow() != nullptr && waitWindow()->isVisible();
        page = shell::shellState().AutoPresetPage;
        return new QWidget;
    });
    startProgram();
    window().applyLook(Look::FullCode);
    // A text without a leading number opens page 0.
    const struct {
        std::optional<QString> answer;
        bool opens;
    } cases[] = {
        {QString("&H20"), true},   {QString("12"), true},    {QString("&H3F"), true},
        {QString("&H7C"), true},   {QString("&H7D"), false}, {QString("-1"), false},
        {QString("page 2"), true}, {QString(""), false},     {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)").toStdString());
        dialogs::clear();
        page.clear();
        // Closing every window but frmStart unloads the dump window, so isLoaded reflects only the
        // current case.
        windowRegistry().closeAllExcept({"frmStart"});
        settle();
        dialogs::answerNextInput(c.answer);
        {
            const testsupport::ExpectedBoxes refusal(
                {QString("\"%1\" is not a page from &H00 to &H7C.").arg(c.answer.value_or(""))});
            action("mnuReadAutopresets")->trigger();
            settle();
        }

        const QList<dialogs::Shown> shown = dialogs::shown();
        ASSERT_GE(shown.size(), 1);
        EXPECT_EQ(shown[0].text, "Enter EE Address you want to read from (&H00 - &H3E) :");
        EXPECT_EQ(shown[0].title, "Read EE Memory");
        EXPECT_EQ(windowRegistry().isLoaded("frmReadEEPresets"), c.opens);
        if (c.opens) {
            // The page is kept as the user typed it, not as a number.
            EXPECT_EQ(page, *c.answer); // as typed
            EXPECT_FALSE(mainEnabled);
            EXPECT_TRUE(waitShown);
        }
        // Only a non-empty answer that opens nothing gets the refusal box, and that box quotes the
        // answer.
        const bool refused = !c.opens && !c.answer.value_or("").isEmpty();
        EXPECT_EQ(dialogs::shownMessages(),
                  refused ? QStringList{QString("\"%1\" is not a page from &H00 to &H7C.").arg(*c.answer)}
                          : QStringList{});
        // Whichever way a case ends, the main window is enabled again and the wait window is gone.
        EXPECT_TRUE(window().isEnabled());
        EXPECT_EQ(waitWindow(), nullptr);
    }
}
