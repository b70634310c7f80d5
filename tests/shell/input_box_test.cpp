// The name input box: its list of presets, its proposal of the card's resolution, the description and
// what it answers however it closes.

#include "program_fixture.h"

#include "dialogs.h"
#include "frmInputBox.h"
#include "module_state.h"
#include "presets_database.h"
#include "presetsdb_fixture.h"
#include "shell_state.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "twips.h"
#include "window_hold.h"
#include "window_registry.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace shell;
using namespace mainwindow;
using testsupport::ProgramFixture;

namespace {

// Asks for a name as Save As does, awaiting the box in an operation.
Op askInto(QPoint topLeft, std::optional<NameBoxAnswer>* answer) {
    *answer = co_await showInputBox(topLeft);
}

// Each test gets its own copy of the presets database. Marking 640x480x72 as deleted shows whether
// the box lists only rows that are not marked.
class InputBoxTest : public ProgramFixture {
protected:
    void start(bool connected) {
        // A copy of the default database with one row marked as deleted.
        databasePath = copy.path();
        ASSERT_TRUE(
            presetsdb_test::execDirect(databasePath, presetsdb_test::defaultKey(),
                                       "UPDATE tblDefValues SET Mark = 'x' WHERE Name = '640x480x72'"));
        // The port setting is stored only for a connected start. The assertion after startProgram
        // makes sure the start really took the state the case asked for.
        if (connected) storeUserSetting("StartUp", "PORT", "3");
        startProgram();
        ASSERT_EQ(cardlink::state().Connected, connected);
        sim.clearFrames();
    }

    QString description(const QString& name) {
        // Dereferences the lookup twice without checking, so the preset must exist. The test at
        // 288 checks that a description is present before comparing against it.
        return (**cardlink::state().Db->findPreset(presetsdb::PresetTable::Defaults, name)).description();
    }

    // The box's opening steps, as showInputBox runs them.
    static void load(frmInputBox& box) {
        // Runs the Form_Load operation to completion with the box as its owner, without showing
        // the box.
        testsupport::runOperation(&box, [&box] { return box.Form_Load(); });
    }

    // The box asked for by an operation of the main window's, once it has closed.
    std::optional<NameBoxAnswer> askForName(QPoint topLeft) {
        std::optional<NameBoxAnswer> answer;
        testsupport::runOperation(&window(), [topLeft, &answer] { return askInto(topLeft, &answer); });
        return answer;
    }

    static QStringList items(const TextComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }

    presetsdb_test::DatabaseCopy copy;
};

} // namespace

// Without a card there are 22 names: the live rows only, in sort order, and nothing is proposed.
// The position given in twips is converted to pixels, and no frame goes to the card.
TEST_F(InputBoxTest, withoutACardItListsTheLivePresetsAndProposesNothing) {
    ASSERT_TRUE(sim.setMode("1024x768x60"));
    start(false);
    frmInputBox box(QPoint(1440, 720));
    load(box);

    const QStringList names = items(box.cboPresets());
    EXPECT_EQ(names.size(), 22);
    EXPECT_FALSE(names.contains("640x480x72"));
    EXPECT_EQ(names.first(), "640x480x60"); // in sort order
    EXPECT_EQ(box.cboPresets()->text(), "");
    EXPECT_EQ(box.txtInput()->text(), "");
    EXPECT_EQ(box.pos(), controls::twipsToPixels(QPoint(1440, 720)));
    EXPECT_EQ(box.windowTitle(), "Enter the Name");
    EXPECT_TRUE(sim.frames().isEmpty());

    // The answer stays empty until the box closes. OK with both fields empty answers a default
    // NameBoxAnswer rather than nothing, which is how OK is told apart from cancelling.
    EXPECT_FALSE(box.answer());
    {
        box.show();
    }
    box.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_EQ(box.answer(), NameBoxAnswer{});
}

TEST_F(InputBoxTest, withACardItProposesItsResolutionAndThatDescription) {
    const struct {
        const char* mode; // nullptr: no video
        const char* proposed;
    } cases[] = {
        {"1280x1024x60", "1280x1024x60"},
        {nullptr, "640x480x60"}, // a resolution without a name: the first entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        // Resetting the program gives each case a fresh start on its own video mode.
        program.reset();
        if (c.mode)
            ASSERT_TRUE(sim.setMode(c.mode));
        else
            sim.config().vPeriodCount = sim.config().hPeriodCount = 0;
        start(true);
        frmInputBox box;
        load(box);
        // Loading reads the card's parameters with a single PARR command and keeps the block the
        // simulator returned.
        EXPECT_EQ(commandsReceived(), QStringList({"PARR"}));
        EXPECT_EQ(cardlink::state().CardParams, sim.parameterBlock());
        // SelectedPresetName is set only when the card's resolution has a name. The fallback to
        // the first entry leaves it empty.
        EXPECT_EQ(shell::shellState().SelectedPresetName, c.mode ? c.proposed : "");
        EXPECT_EQ(box.cboPresets()->text(), c.proposed);
        EXPECT_FALSE(description(c.proposed).isEmpty());
        EXPECT_EQ(box.txtInput()->text(), description(c.proposed));

        {
            box.show();
        }
        box.findChild<QPushButton*>("cmdOK")->click();
        EXPECT_EQ(box.answer(), (NameBoxAnswer{c.proposed, description(c.proposed)}));
    }
}

TEST_F(InputBoxTest, typingANameBringsItsDescriptionOrNone) {
    start(false);
    frmInputBox box;
    load(box);
    {
        box.show();
    }
    QLineEdit* typed = box.cboPresets()->lineEdit();
    QTest::keyClicks(typed, "800x600x75");
    EXPECT_EQ(box.txtInput()->text(), description("800x600x75"));
    // Typing "0" turns the name into "800x600x750", which matches no preset, so the description
    // empties. The user's own words typed afterwards are kept, and Return acts as OK.
    QTest::keyClicks(typed, "0");
    EXPECT_EQ(box.txtInput()->text(), "");

    box.txtInput()->setText("my own words");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.answer(), (NameBoxAnswer{"800x600x750", "my own words"}));
}

TEST_F(InputBoxTest, cancelEscAndTheCloseBoxAnswerNothing) {
    start(false);
    const struct {
        const char* how;
        std::function<void(frmInputBox&)> close;
    } cases[] = {
        {"close box, first use", [](frmInputBox& b) { b.close(); }},
        {"Cancel", [](frmInputBox& b) { b.findChild<QPushButton*>("cmdCancel")->click(); }},
        {"Esc", [](frmInputBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
        {"close box after an OK", [](frmInputBox& b) { b.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // An earlier box closed with OK checks that its answer does not carry over to the next
        // box.
        if (QByteArray(c.how) == "close box after an OK") {
            frmInputBox ok;
            load(ok);
            ok.findChild<QPushButton*>("cmdOK")->click();
        }
        frmInputBox box;
        load(box);
        {
            box.show();
        }
        box.cboPresets()->setText("800x600x60");
        box.txtInput()->setText("typed");
        c.close(box);
        EXPECT_FALSE(box.isVisible());
        EXPECT_FALSE(box.answer());
    }
}

TEST_F(InputBoxTest, anEmptyTableListsNothingAndTheCardIsNotRead) {
    // With every row deleted, the box lists nothing and sends no frame, even though a card is
    // connected.
    ASSERT_TRUE(
        presetsdb_test::execDirect(copy.path(), presetsdb_test::defaultKey(), "DELETE FROM tblDefValues"));
    start(true);
    frmInputBox box;
    load(box);
    EXPECT_EQ(box.cboPresets()->count(), 0);
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST_F(InputBoxTest, shownItWaitsForTheUserAndClosesWithTheOtherWindows) {
    const struct {
        const char* what;
        bool cardLost; // the card vanishes as the box reads its resolution
        std::function<void(frmInputBox&)> user;
        bool waited;        // the box waited for the user
        const char* answer; // the name it answered, with that preset's description; nullptr: nothing
    } cases[] = {
        {"a name typed, OK", false,
         [](frmInputBox& box) {
             QTest::keyClicks(box.cboPresets()->lineEdit(), "800x600x60");
             QTest::mouseClick(box.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
         },
         true, "800x600x60"},
        {"the program closes every other window", false,
         [](frmInputBox&) { windowRegistry().closeAllExcept({"frmStart"}); }, true, nullptr},
        {"the card lost as it opens", true, [](frmInputBox&) {}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program.reset();
        // Only the card-lost case starts connected, so that its fault has a link to break.
        start(c.cardLost);
        if (c.cardLost) sim.setFault(cardsim::Fault::Vanish, 0, 1);
        bool waited = false;
        bool closed = false; // by what was done to it
        QPoint at;
        QTimer user;
        user.setInterval(5);
        // Polls every 5 ms for the modal box, and acts only once the link is not busy so the box
        // is waiting for the user. Rejecting a box that is still visible keeps a case that failed
        // from hanging the operation.
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* box = qobject_cast<frmInputBox*>(QApplication::activeModalWidget());
            if (box == nullptr || cardlink::busyNow()) return;
            user.stop();
            waited = true;
            at = box->pos();
            c.user(*box);
            closed = !box->isVisible();
            if (box->isVisible()) box->reject(); // never leaves the test waiting
        });
        user.start();
        // The link's box of a lost card.
        const testsupport::ExpectedBoxes lost(c.cardLost ? QStringList{"No USB connection. "} : QStringList{});

        const std::optional<NameBoxAnswer> answer = askForName(QPoint(1440, 720));

        EXPECT_EQ(waited, c.waited);
        // The box must have been closed by the action itself, not by the fallback reject.
        EXPECT_EQ(closed, c.waited);
        if (c.waited) {
            EXPECT_EQ(at, controls::twipsToPixels(QPoint(1440, 720)));
        }
        if (c.answer) {
            EXPECT_EQ(answer, (NameBoxAnswer{c.answer, description(c.answer)}));
        } else {
            EXPECT_FALSE(answer);
        }
        // However the box ended, it must be unloaded from the window registry.
        EXPECT_FALSE(windowRegistry().isLoaded(frmInputBox::kName));
    }
}

TEST_F(InputBoxTest, opensWholeOnTheScreenShowingWholeTextsFromTheirStart) {
    ASSERT_TRUE(sim.setMode("1280x1024x60"));
    start(true);
    // Asked to open at the screen's bottom right corner (a Save As button near the edge).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Asked to open at the screen's bottom-right corner, the box must still lie wholly inside the
    // available area.
    frmInputBox box(controls::pixelsToTwips(area.bottomRight()));
    load(box);
    {
        box.show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(box.frameGeometry()))
        << box.frameGeometry().x() << "," << box.frameGeometry().y();

    // The description from its start, and the caption whole.
    auto* input = box.txtInput();
    // Cursor at 0 shows the description from its beginning.
    EXPECT_EQ(input->cursorPosition(), 0);
    auto* caption = box.findChild<QLabel*>("lblDescription");
    ASSERT_NE(caption, nullptr);
    // The caption must be wide enough for its whole text and must end before the OK button starts.
    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
    EXPECT_LE(caption->geometry().right(), box.findChild<QPushButton*>("cmdOK")->x());
    const QDir dir(testsupport::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    // The screenshot is saved under the build directory, and reject() then closes the box.
    box.grab().save(dir.filePath(QStringLiteral("frmInputBox.png")));
    box.reject();
}
