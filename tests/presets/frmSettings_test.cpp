// The presets list: its opening, Load into both chips with the open windows following, Remove after
// the service access code, and its keys.

#include "presets_fixture.h"

#include "digitiser_windows.h"
#include "frmAD9888.h"
#include "presets_texts.h"
#include "shell_state.h"
#include "twips.h"

#include <QApplication>
#include <QToolBar>

namespace presetstest {

// The messages as the user reads them.
namespace {
// The refusal for a box that names no listed entry, typed or empty; it has no placeholder, so the
// test compares it as it stands.
constexpr char kNoPresetChosenText[] = "Choose a preset from the list first. Nothing is written.";
// %1 takes the preset's name; the test leaves it in place when building a case and fills it with
// the box's text only after the click.
constexpr char kNoSuchPresetText[] = "There is no preset \"%1\" in the database. Nothing is written.";
// %1 takes the preset's name and %2 the column; a case fills %2 with the column it spoils and
// keeps %1 for the name.
constexpr char kBadPresetValueText[] =
    "Preset %1 has no whole number from 0 to 255 in column %2. Nothing is written.";
} // namespace

namespace {

// Gathers the row's register values 4 through 26, 23 bytes in order, as the data the Load's first
// write must carry; it dereferences each value, so the row must hold all of them.
QByteArray digitiserBlockOf(const presetsdb::PresetRow& row) {
    QByteArray block;
    for (int o = 4; o <= 26; ++o)
        block.append(char(*row.registerValue(o)));
    return block;
}
// Register values 27 through 37, 11 bytes, the data of the Load's second write.
QByteArray transmitterBlockOf(const presetsdb::PresetRow& row) {
    QByteArray block;
    for (int o = 27; o <= 37; ++o)
        block.append(char(*row.registerValue(o)));
    return block;
}

// Adds the bytes as unsigned values, so a byte 255 adds 255 rather than -1, and puts a space
// before the total: bytes 1, 2 and 255 give " 258", the form the editor's txtChSum shows.
QString checkSumText(const QByteArray& image) {
    int sum = 0;
    for (char c : image)
        sum += static_cast<quint8>(c);
    return QStringLiteral(" %1").arg(sum);
}

} // namespace

// A stand-in for the transmitter editor and the console, which other folders build: it records the
// public operations the list runs on it.
class StandIn : public QWidget, public shell::TakesRegisterImage, public shell::ReloadsFromCard {
    Q_OBJECT
public:
    // Keeps each image handed over and reports success at once, so the Load never waits on this
    // window.
    cardlink::LinkTask<bool> showImage(QByteArray image) override {
        images << image;
        co_return true;
    }
    // Counts reloads; the Load test reads this count at the verdict's pause to learn whether the
    // console reloaded before the verdict.
    shell::Op reloadFromCard() override {
        ++loads;
        co_return;
    }
    QList<QByteArray> images;
    int loads = 0;
};

// Builds on PresetsTest, which provides the list, the simulator, the clock, the database copy and
// the helpers such as pick, frames and child.
class PresetsListTest : public PresetsTest {
protected:
    // Opens the list with a card, the digitiser editor and the two stand-ins open, and picks entry k.
    QString openEverythingAndPick(int k) {
        // The factories must be registered before openWindow asks the registry for these names, or
        // the windows could not be built.
        digitiser::registerDigitiserWindows();
        shell::WindowRegistry& registry = shell::windowRegistry();
        registry.registerFactory(QStringLiteral("frmTransmitter"), [] { return new StandIn; });
        registry.registerFactory(QStringLiteral("frmConsole"), [] { return new StandIn; });
        // Set before any window opens, so the editor reads the card and the list enables its card
        // buttons.
        cardlink::state().Connected = true;
        editor = qobject_cast<digitiser::frmAD9888*>(testsupport::openWindow(QStringLiteral("frmAD9888"), registry));
        transmitter = qobject_cast<StandIn*>(testsupport::openWindow(QStringLiteral("frmTransmitter"), registry));
        console = qobject_cast<StandIn*>(testsupport::openWindow(QStringLiteral("frmConsole"), registry));
        openList(true);
        testsupport::pumpUntil([&] { return frames().size() >= 3; }); // the editor's read and the list's
        settle();
        pick(k);
        // Clearing the frames and the pauses here leaves the test with only what its own click
        // causes.
        sim.clearFrames();
        clock.clear();
        return combo()->itemText(k);
    }

    // Looks the name up in the Defaults table; a missing row fails the check but returns an empty
    // row, so the test can go on.
    presetsdb::PresetRow row(const QString& name) {
        const auto found = db->findPreset(presetsdb::PresetTable::Defaults, name);
        EXPECT_TRUE(found && found->has_value());
        return found && found->has_value() ? **found : presetsdb::PresetRow();
    }

    // QPointer reads as null once its window is destroyed, instead of dangling.
    QPointer<digitiser::frmAD9888> editor;
    QPointer<StandIn> transmitter;
    QPointer<StandIn> console;
};

TEST_F(PresetsListTest, opensWithTheFirstEntrySelectedAndNoCardButtonsWithoutACard) {
    openList(false);
    ASSERT_EQ(entries(), *db->listPresetNames());
    ASSERT_GE(entries().size(), 5);
    EXPECT_EQ(list->windowTitle(), "List of Resolutions");
    EXPECT_EQ(combo()->ListIndex(), 0);
    EXPECT_EQ(shell::shellState().SelectedPresetName, entries().first());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdAdjust")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdRemove")->isVisible());
    EXPECT_TRUE(frames().isEmpty());
    screenshot(list, QStringLiteral("frmSettings.png"));
}

TEST_F(PresetsListTest, loadWritesBothChipsVerifiesThemAndTheOpenWindowsFollow) {
    const QString name = openEverythingAndPick(3);
    const presetsdb::PresetRow preset = row(name);
    QString verdict;
    int consoleLoadsBeforeVerdict = -1;
    // The hook runs at every pause; only the 1000 ms one is the verdict's, and at that moment it
    // records the message, the console's reload count and that Load is still disabled.
    clock.onPause = [&](int ms) {
        if (ms != 1000) return;
        auto* txtMsg = child<QLineEdit>("txtMsg");
        if (txtMsg->isVisible()) verdict = txtMsg->text();
        consoleLoadsBeforeVerdict = console->loads;
        EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
        screenshot(list, QStringLiteral("frmSettings_loaded.png"));
    };
    // The answer is queued before the click, since the click asks its question straight away.
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);

    // The digitiser's block goes out and is read back twice, then the transmitter's block is
    // written and read back twice, with no other frame between.
    EXPECT_EQ(frames(), (QList<QByteArray>{
                            QByteArray("WREE") + char(32) + char(255) + digitiserBlockOf(preset),
                            QByteArray("RDEE") + char(32) + char(255),
                            QByteArray("RDEE") + char(32) + char(254),
                            QByteArray("WREE") + char(96) + char(255) + transmitterBlockOf(preset),
                            QByteArray("RDEE") + char(96) + char(255),
                            QByteArray("RDEE") + char(96) + char(254),
                        }));
    // Each write with its pauses, each read with the link's own, then the verdict's second.
    const QList<int> readPauses{20, 20, 50};
    // Per chip a write with 10 and 800 ms pauses, then two reads of 20, 20 and 50 ms each: 8
    // pauses, 16 for both chips, and the verdict's second makes 17.
    const QList<int> schedule = QList<int>{10, 800} + readPauses + readPauses + QList<int>{10, 800} +
                                readPauses + readPauses + QList<int>{1000};
    EXPECT_EQ(clock.pauses(), schedule);
    EXPECT_EQ(shell::dialogs::shown().first().text, "Are you sure to load Settings of " + name + "?");
    EXPECT_EQ(shell::dialogs::shown().first().title, "Load Settings to the Card");
    EXPECT_EQ(verdict, "Load OK");
    EXPECT_EQ(consoleLoadsBeforeVerdict, 1);
    EXPECT_FALSE(child<QLineEdit>("txtMsg")->isVisible());
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_EQ(shell::shellState().SelectedPresetName, name);

    // The editors show what the chips hold now, read-only registers included.
    EXPECT_EQ(editor->findChild<QLineEdit*>("txtChSum")->text(), checkSumText(sim.digitiserRegisters()));
    const QByteArray& t = sim.transmitterRegisters();
    ASSERT_EQ(transmitter->images.size(), 1);
    EXPECT_EQ(transmitter->images.first(), t.left(15) + t.mid(0x32, 12));
}

TEST_F(PresetsListTest, loadFailsWhenTheDigitiserDoesNotReadBackAndTheEditorKeepsItsRows) {
    openEverythingAndPick(2);
    const QString sumBefore = editor->findChild<QLineEdit*>("txtChSum")->text();
    QString verdict;
    clock.onPause = [&](int ms) {
        if (ms == 1000) verdict = child<QLineEdit>("txtMsg")->text();
    };
    // Only the digitiser's first read-back gets a short reply; the transmitter's exchanges stay
    // whole.
    faultOnRequest(QByteArray("RDEE") + char(32) + char(255), cardsim::Fault::Short, 20);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);

    EXPECT_EQ(verdict, "Load Failed"); // the transmitter read back well
    // The editor's check sum is unchanged, so the failed chip did not refresh it.
    EXPECT_EQ(editor->findChild<QLineEdit*>("txtChSum")->text(), sumBefore);
    EXPECT_EQ(transmitter->images.size(), 1);
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
}

TEST_F(PresetsListTest, aLoadWithoutARowWritesNothingSaysWhyAndGivesTheButtonBack) {
    struct Case {
        const char* what;
        std::function<void()> choose;
        QString message; // the refusal, shown instead of the question; none: the question is declined
    };
    // Each case prepares the box or the database; after the click no frame may have gone out and
    // exactly one dialog must have been shown.
    const Case cases[] = {
        {"typed name", [&] { typeIntoBox(QStringLiteral("1x2x3")); }, kNoPresetChosenText},
        {"empty box", [&] { typeIntoBox(QString()); }, kNoPresetChosenText},
        {"row removed meanwhile",
         [&] {
             // Removing the picked entry behind the list's back leaves the box showing a name the
             // database no longer holds.
             pick(4);
             ASSERT_TRUE(db->removePreset(combo()->itemText(4)));
         },
         QString::fromLatin1(kNoSuchPresetText).arg("%1")},
        {"value that is no byte",
         [&] {
             // The value 300 is written straight into the database, past the 0 to 255 range a
             // register byte allows.
             pick(2);
             ASSERT_TRUE(presetsdb_test::execDirect(
                 copy.path(), presetsdb_test::defaultKey(),
                 QStringLiteral("UPDATE tblDefValues SET \"36H\" = 300 WHERE Name = '%1'")
                     .arg(combo()->text())));
         },
         QString::fromLatin1(kBadPresetValueText).arg("%1", "36H")},
        {"declined", [&] { pick(1); }, QString()},
    };
    // The list is opened once and the cases share it, so what a case does to the database stays
    // for the later cases.
    openList(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.choose();
        const QString name = combo()->text();
        // Frames and dialogs are cleared each time, so a case is judged only by its own click.
        sim.clearFrames();
        shell::dialogs::clear();
        // Only the declined case answers; a refusal is shown in place of the question and needs no
        // answer.
        if (c.message.isEmpty()) shell::dialogs::answerNextMessage(shell::MsgAnswer::No);
        QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
        EXPECT_TRUE(frames().isEmpty());
        // For example, the removed-row case with the name "X" expects "There is no preset "X" in
        // the database. Nothing is written."; a case with no message expects the question.
        const QString expected = c.message.isEmpty()        ? "Are you sure to load Settings of " + name + "?"
                                 : c.message.contains("%1") ? c.message.arg(name)
                                                            : c.message;
        EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{expected});
        EXPECT_FALSE(child<QLineEdit>("txtMsg")->isVisible());
        EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    }
}

TEST_F(PresetsListTest, removeNeedsTheServiceCodeAndDeletesFromBothTables) {
    openList(false);
    auto* cmdRemove = child<QPushButton>("cmdRemove");

    // A wrong code shows nothing, and the handler itself refuses without it.
    enterAccessCode(QStringLiteral(" kilo42"));
    EXPECT_FALSE(cmdRemove->isVisible());
    pick(3);
    const QString name = combo()->itemText(3);
    const QString next = combo()->itemText(4);
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    // The hidden button cannot be clicked, so the handler is called directly with Yes queued; only
    // the missing code can stop the removal here.
    testsupport::runOperation(list, [l = list] { return l->cmdRemove_Click(); });
    EXPECT_TRUE(db->findPreset(presetsdb::PresetTable::Defaults, name)->has_value());

    // The code in lower case shows the button.
    enterAccessCode(QStringLiteral("kilo42"));
    // The prompt asks for the code with masked echo.
    EXPECT_EQ(shell::dialogs::shown().last().text, "Enter your password :");
    EXPECT_EQ(shell::dialogs::shown().last().echo, shell::InputEcho::Masked);
    ASSERT_TRUE(cmdRemove->isVisible());

    // The first entry is refused.
    pick(0);
    // Entry 0 is refused with a message and no question, and the list keeps all its entries.
    shell::dialogs::clear();
    QTest::mouseClick(cmdRemove, Qt::LeftButton);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"It can't be deleted"});
    EXPECT_EQ(entries().size(), db->listPresetNames()->size());

    pick(3);
    shell::dialogs::clear();
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    QTest::mouseClick(cmdRemove, Qt::LeftButton);
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"Are you sure to delete '" + name + "'?"});
    EXPECT_FALSE(db->findPreset(presetsdb::PresetTable::Defaults, name)->has_value());
    EXPECT_FALSE(db->findPreset(presetsdb::PresetTable::Customer, name)->has_value());
    EXPECT_FALSE(entries().contains(name));
    // The index stays at 3, which now holds the entry that followed the removed one, and the shell
    // state follows it.
    EXPECT_EQ(combo()->ListIndex(), 3);
    EXPECT_EQ(combo()->text(), next);
    EXPECT_EQ(shell::shellState().SelectedPresetName, next);
    // Removal touches only the database, never the card.
    EXPECT_TRUE(frames().isEmpty());
}

// A database that refuses the removal (here a trigger; a read-only file or folder alike) keeps the preset in
// both tables and in the list, and the box says it was not removed and why, not that nothing can be read.
TEST_F(PresetsListTest, aRemovalTheDatabaseRefusesSaysThePresetWasNotRemovedAndWhy) {
    // The trigger aborts every delete on tblCustValues, so the removal fails partway and the test
    // checks that neither table loses the preset.
    ASSERT_TRUE(presetsdb_test::execDirect(copy.path(), presetsdb_test::defaultKey(),
                                           "CREATE TRIGGER failDelete BEFORE DELETE ON tblCustValues "
                                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END;"));
    openList(false);
    enterAccessCode(QString::fromLatin1(kServiceCode));
    pick(3);
    const QString name = combo()->itemText(3);
    const QStringList listed = entries();
    shell::dialogs::clear();
    shell::dialogs::answerNextMessage(shell::MsgAnswer::Yes);
    QTest::mouseClick(child<QPushButton>("cmdRemove"), Qt::LeftButton);

    // The reason names the database file in the platform's own separators, followed by the error
    // text the trigger raised.
    const QString reason = "The presets database \"" + QDir::toNativeSeparators(db->filePath()) +
                           "\" reported an error: forced failure";
    EXPECT_EQ(shell::dialogs::shownMessages(),
              QStringList({"Are you sure to delete '" + name + "'?",
                           "The preset \"" + name + "\" was not removed. " + reason}));
    // The failure box offers only OK, so it asks nothing more.
    EXPECT_EQ(shell::dialogs::shown().last().buttons, shell::MsgButtons::Ok);
    EXPECT_TRUE(db->findPreset(presetsdb::PresetTable::Defaults, name)->has_value());
    EXPECT_TRUE(db->findPreset(presetsdb::PresetTable::Customer, name)->has_value());
    EXPECT_EQ(entries(), listed);
    EXPECT_EQ(combo()->text(), name);
}

TEST_F(PresetsListTest, adjustmentsOpensTheConsoleForTheEntryShown) {
    shell::windowRegistry().registerFactory(QStringLiteral("frmConsole"), [] { return new StandIn; });
    // A parameter block too short to look the resolution up by leaves both buttons enabled.
    faultOnRequest("PARR", cardsim::Fault::Short, 10);
    openList(true);
    pick(2);
    QTest::mouseClick(child<QPushButton>("cmdAdjust"), Qt::LeftButton);
    EXPECT_TRUE(shell::windowRegistry().isLoaded(QStringLiteral("frmConsole")));
    EXPECT_EQ(shell::shellState().SelectedPresetName, combo()->itemText(2));
    EXPECT_EQ(combo()->ListIndex(), 2);
}

TEST_F(PresetsListTest, refreshesKeepOrDropTheSelectionAndEscClosesStoringThePosition) {
    // A stored position off the screen's top left corner comes back onto it.
    shell::SettingsStore().setValue(QStringLiteral("frmSettings"), QStringLiteral("Layout"),
                                    QStringLiteral("-300,-20"));
    openList(false);
    EXPECT_EQ(list->pos(), QPoint(0, 0));
    const int last = combo()->count() - 1;
    pick(last);
    // The menu's refresh keeps the last entry selected; the toolbar's refresh clears the selection
    // to -1 but keeps every entry.
    list->findChild<QAction*>("mnuRefresh")->trigger();
    EXPECT_EQ(combo()->ListIndex(), last);
    list->findChild<QToolBar*>("Toolbar1")->findChild<QAction*>("refresh")->trigger();
    EXPECT_EQ(combo()->ListIndex(), -1);
    EXPECT_EQ(combo()->count(), last + 1);

    // Tab passes the disabled card buttons by; Esc anywhere clicks Close.
    list->move(40, 30);
    list->activateWindow();
    QApplication::setActiveWindow(list);
    combo()->setFocus();
    // Without a card Load and Adjust are disabled and Remove is hidden, so the next stop after the
    // box is Close.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>("cmdClose"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Closing runs through the event loop, so the window is gone and its layout stored only after
    // settling.
    settle();
    EXPECT_FALSE(shell::windowRegistry().isLoaded(QStringLiteral("frmSettings")));
    EXPECT_FALSE(
        shell::SettingsStore().value(QStringLiteral("frmSettings"), QStringLiteral("Layout")).isEmpty());
}

} // namespace presetstest

#include "frmSettings_test.moc"
