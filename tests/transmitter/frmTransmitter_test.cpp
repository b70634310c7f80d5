// The transmitter editor against the card simulator: opening with and without a card, Read and Load
// with their read-back, failed reads, "Load Register On Change", the File menu and the position.

#include "transmitter_fixture.h"

#include "settings_store.h"
#include "twips.h"

#include <QAction>
#include <QDir>
#include <QImage>

using namespace transmittertest;

namespace {

// The rows as imageA leaves them: field rows hold their bits at their places, MSEL 7 comes back as
// 3, 0Ah drops bit 0, and the DE_CNT and DE_LIN bars drop bits 7-3 of 37h and 39h.
constexpr std::array<int, kRowCount> kRowsOfImageA{
    0x01, 0x00, 0x06, 0x00, 0x02, 0x11, 0x22, 0x33, // 00h-07h
    0xBF, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,       // 08h and its fields
    0xB5, 0x30, 0x00, 0x04, 0x00, 0x01,             // 09h = F5h, MSEL 7 -> 3
    0x5E, 0x10, 0x0E,                               // 0Ah = 5Fh
    0x0C, 0x44, 0x55, 0x66,                         // 0Bh-0Eh
    0xC8, 0x01, 0x10, 0x20, 0xF1,                   // 32h, 33h and its fields
    0x23, 0x77, 0x00, 0x05, 0x00, 0x06,             // 34h-39h
    0xFF, 0x0F, 0x00, 0x04,                         // 3Ah-3Dh
};

std::vector<int> expectedRows() {
    return {kRowsOfImageA.begin(), kRowsOfImageA.end()};
}

} // namespace

TEST_F(TransmitterEditorTest, opensWithoutACardShowingTheRowsAtZero) {
    open(false);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(editor->windowTitle(), "PanelLink Transmitter");
    EXPECT_FALSE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("ChkChange")->isChecked());
    EXPECT_EQ(text("txtChSum"), "00");
    EXPECT_EQ(text("txt1"), "");
    EXPECT_EQ(rows(), std::vector<int>(kRowCount, 0));

    auto* tabs = child<QTabWidget>("TabStrip1");
    EXPECT_EQ((QStringList{tabs->tabText(0), tabs->tabText(1), tabs->tabText(2)}),
              (QStringList{"00 - 07", "08 - 0EH", "32H -3DH"}));
    EXPECT_EQ(tabs->currentWidget(), child<QWidget>("fraT0"));
    QStringList controls;
    for (int k = 0; k < kRowCount; ++k)
        controls << controlText(k);
    const QStringList expected{"Read only",
                               "Read only",
                               "Read only",
                               "Read only",
                               "Read only",
                               "Read only",
                               "Read only",
                               "Read only",
                               "T.M.D.S. circuitry enabled",
                               "VSYNC input as a fixed low",
                               "HSYNC input as a fixed low",
                               "Differential input",
                               " 12-bit w/dual-edge clock",
                               "Falling edge of IDCK+",
                               "Power down",
                               "High-swing VREF analog input",
                               "Disabled. MSEN output high",
                               "MDI by monitoring RSEN",
                               "Powered-on receiver not detected",
                               "Logic level on EDGE/HTPLG (pin 9)",
                               "Level change",
                               "",
                               "Data de-skew disabled",
                               "",
                               "Read only",
                               "",
                               "",
                               "",
                               "",
                               "DE_DLY [8:0]",
                               "HSYNC active low",
                               "VSYNC active low",
                               "DE generator disabled",
                               "",
                               "Read only",
                               "",
                               "",
                               "",
                               "",
                               "Read only",
                               "",
                               "Read only",
                               ""};
    EXPECT_EQ(controls, expected);
    EXPECT_EQ((QStringList{text("cbo09"), text("txt0A_1"), text("txt0A_2"), text("txt33"), text("txt37"),
                           text("txt3B")}),
              (QStringList{"0", "0", "0", "", "0", "0"}));

    // The File menu's Load and Read say why they do nothing.
    editor->findChild<QAction*>("mnuRead")->trigger();
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"No USB connection"});
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(TransmitterEditorTest, opensWithACardAndDecodesBothBanksIntoEveryRow) {
    open(true);
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));
    EXPECT_EQ(rows(), expectedRows());
    EXPECT_EQ(text("txtChSum"), " 2002"); // every byte but 0Ah and 0Bh
    EXPECT_EQ(text("txt1"), "01 h  ");
    EXPECT_EQ(text("txt3"), "06 h  ");
    EXPECT_EQ(controlText(8), "T.M.D.S. circuitry enabled");
    EXPECT_EQ(controlText(15), "Low-swing VREF analog input");
    EXPECT_EQ(controlText(16), "Outputs the HTPLG bit (hot plug detect)");
    EXPECT_EQ(controlText(18), "Powered-on receiver detected");
    EXPECT_EQ(controlText(32), "DE generator enabled");
    EXPECT_EQ((QStringList{text("cbo09"), text("txt0A_1"), text("txt0A_2"), text("txt33"), text("txt37"),
                           text("txt39"), text("txt3B"), text("txt3D")}),
              (QStringList{"3", "2", "7", "456", "1280", "1536", "4095", "1024"}));
    EXPECT_EQ(child<HScrollBar>("HScrl32")->value(), 456);
    EXPECT_EQ(child<HScrollBar>("HScrl34")->value(), 0x23);
    EXPECT_FALSE(clock.pauses().contains(kReadStatus)); // no status text on opening
    EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());

    // From Read, Tab reaches the box and Space ticks it.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    child<QPushButton>("cmdRead")->setFocus();
    QTest::keyClick(child<QPushButton>("cmdRead"), Qt::Key_Tab);
    ASSERT_TRUE(child<QCheckBox>("ChkChange")->hasFocus());
    QTest::keyClick(child<QCheckBox>("ChkChange"), Qt::Key_Space);
    EXPECT_TRUE(editor->LoadOnChange());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
}

TEST_F(TransmitterEditorTest, readTakesOnlyCompleteBanksAndSaysSo) {
    struct Case {
        const char* what;
        QByteArray faulty;
        int shortTo;
        QList<QByteArray> sent;
    };
    // A first bank of 14 registers asks for no second one.
    const Case cases[] = {{"first bank short", rdee(255), 6 + 14, {rdee(255)}},
                          {"second bank short", rdee(254), 6 + 11, {rdee(255), rdee(254)}},
                          {"second bank silent", rdee(254), -1, {rdee(255), rdee(254)}}};
    open(true);
    setChip(QByteArray(27, '\x5A'));
    for (const Case& c : cases) {
        startRecording();
        if (c.shortTo < 0)
            faultOnRequest(c.faulty, Fault::Silence);
        else
            faultOnRequest(c.faulty, Fault::Short, c.shortTo);
        QTest::mouseClick(child<QPushButton>("cmdRead"), Qt::LeftButton);
        EXPECT_EQ(frames(), c.sent) << c.what;
        EXPECT_EQ(rows(), expectedRows()) << c.what;
        EXPECT_EQ(text("txtMsg"), "Failure") << c.what;
        EXPECT_EQ(lastPauses(2), (QList<int>{kSettle, kReadStatus})) << c.what;
    }
}

TEST_F(TransmitterEditorTest, readKeepsTheBoxAndButtonsDisabledUntilItEnds) {
    open(true);
    toggleLoadOnChange();
    ASSERT_TRUE(editor->LoadOnChange());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
    setChip(QByteArray(27, '\x00'));
    startRecording();
    QList<bool> enabledAtPauses;
    clock.onPause = [&](int) {
        enabledAtPauses << (child<QCheckBox>("ChkChange")->isEnabled() ||
                            child<QPushButton>("cmdRead")->isEnabled());
    };
    QTest::mouseClick(child<QPushButton>("cmdRead"), Qt::LeftButton);

    // Disabled until the status text shows.
    ASSERT_GE(enabledAtPauses.size(), 2);
    EXPECT_FALSE(enabledAtPauses.mid(0, enabledAtPauses.size() - 1).contains(true));
    EXPECT_TRUE(enabledAtPauses.last());
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)})); // the refresh wrote nothing
    EXPECT_EQ(text("txtMsg"), "Read OK");
    EXPECT_EQ(text("txtChSum"), " 0");
    // The box stays ticked and Load comes back all the same.
    EXPECT_TRUE(child<QCheckBox>("ChkChange")->isChecked());
    EXPECT_TRUE(editor->LoadOnChange());
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
}

// "Load Register On Change" ticked, Read still writes nothing while it runs: a row set by the program
// from any of Read's pauses (the row's handler run as after any refresh) changes only the row; once
// Read has ended, the same change goes to the chip.
TEST_F(TransmitterEditorTest, aRowChangedWhileReadRunsIsNotWrittenThoughTheBoxIsTicked) {
    open(true);
    toggleLoadOnChange();
    ASSERT_TRUE(editor->LoadOnChange());
    setChip(QByteArray(27, '\x00'));
    startRecording();
    int changes = 0;
    const auto changeRow = [&] {
        // 0Dh, a register the box lets the user edit, written whole.
        editor->row(26)->WriteByte(++changes);
        testsupport::runOperation(editor.get(), [this] { return editor->ucBitsField1_ClickBit(26); });
    };
    bool changing = false;
    clock.onPause = [&](int) {
        if (changing) return; // a pause of the change's own write
        changing = true;
        changeRow();
        changing = false;
    };
    QTest::mouseClick(child<QPushButton>("cmdRead"), Qt::LeftButton);
    clock.onPause = nullptr;
    ASSERT_GE(changes, 4); // the exchanges' pauses, the settling and the status text
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));
    EXPECT_EQ(text("txtMsg"), "Read OK");

    EXPECT_TRUE(editor->LoadOnChange());
    startRecording();
    changeRow();
    EXPECT_EQ(frames(), QList<QByteArray>{wree(0x0D, changes)});
}

TEST_F(TransmitterEditorTest, loadWritesTheBlockAndVerifiesTheReadBack) {
    open(true);
    startRecording();
    // While the block goes out, nothing of the window can start another exchange or change the box.
    QStringList whileWriting;
    clock.onPause = [&](int ms) {
        if (ms != 800) return;
        whileWriting << text("cmdLoad");
        for (const char* name : {"cmdLoad", "cmdRead", "ChkChange"})
            if (child<QWidget>(name)->isEnabled()) whileWriting << name;
        for (const char* name : {"mnuLoad", "mnuRead"})
            if (editor->findChild<QAction*>(name)->isEnabled()) whileWriting << name;
    };
    QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
    EXPECT_EQ(whileWriting, QStringList{"Loading"});

    const QByteArray block = bytes({0xBF, 0xB5, 0x5E, 0xC8, 0xF1, 0x23, 0x77, 0x00, 0x05, 0x00, 0x06});
    EXPECT_EQ(frames(),
              (QList<QByteArray>{QByteArray("WREE") + bytes({96, 255}) + block, rdee(255), rdee(254)}));
    EXPECT_EQ(text("txtMsg"), "Load OK");
    EXPECT_EQ(clock.pauses().mid(0, 2), (QList<int>{10, 800}));
    EXPECT_EQ(lastPauses(2), (QList<int>{kSettle, kLoadStatus}));
    EXPECT_EQ(text("cmdLoad"), "&Load");
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_TRUE(editor->findChild<QAction*>("mnuLoad")->isEnabled());
    // The chip took the block: 37h and 39h lost bits 7-3 on the way.
    EXPECT_EQ(chip(0x37), 0x05);
    EXPECT_EQ(chip(0x39), 0x06);
}

TEST_F(TransmitterEditorTest, loadComparesBitsSixToZeroOf08hAnd36hTo39hOnly) {
    const struct {
        int reg;
        int flip;
        const char* status;
    } cases[] = {{0x08, 0x80, "Load OK"}, {0x09, 0x08, "Load OK"}, {0x0A, 0x10, "Load OK"},
                 {0x35, 0x01, "Load OK"}, {0x08, 0x01, "Failure"}, {0x37, 0x02, "Failure"},
                 {0x39, 0x01, "Failure"}};
    open(true);
    for (const auto& c : cases) {
        setChip(imageA());
        // The chip holds something else by the time the editor reads back.
        auto armed = std::make_shared<bool>(true);
        auto connection = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim,
                                           [&, armed](const cardsim::FrameRecord& f) {
                                               if (!*armed || f.bytes != rdee(255)) return;
                                               *armed = false;
                                               QByteArray& regs = sim.transmitterRegisters();
                                               regs[c.reg] = static_cast<char>(regs[c.reg] ^ c.flip);
                                           });
        QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
        QObject::disconnect(connection);
        EXPECT_EQ(text("txtMsg"), c.status) << c.reg << " " << c.flip;
        // The grids show what the chip holds.
        if (c.reg == 0x37) {
            EXPECT_EQ(value(36), 0x05 ^ 0x02);
        }
        if (c.reg == 0x08) {
            EXPECT_EQ(value(8) & 0x81, (0xBF ^ c.flip) & 0x81);
        }
    }
}

TEST_F(TransmitterEditorTest, loadWithAnIncompleteReadBackFailsAndDecodesNothing) {
    // Load reads both banks back whatever the first reply brought.
    const struct {
        const char* lost;
        int second;
        Fault fault;
        int bytes;
    } cases[] = {{"no first reply", 255, Fault::Silence, 0},
                 {"a first reply of 14 registers", 255, Fault::Short, 6 + 14},
                 {"a second reply of 5 registers", 254, Fault::Short, 6 + 5}};
    open(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        setChip(QByteArray(27, '\x00'));
        sim.clearFrames();
        faultOnRequest(rdee(c.second), c.fault, c.bytes);
        QTest::mouseClick(child<QPushButton>("cmdLoad"), Qt::LeftButton);
        const QList<QByteArray> sent = frames();
        ASSERT_EQ(sent.size(), 3);
        EXPECT_TRUE(sent[0].startsWith(QByteArray("WREE") + bytes({96, 255})));
        EXPECT_EQ(sent.mid(1), (QList<QByteArray>{rdee(255), rdee(254)}));
        EXPECT_EQ(text("txtMsg"), "Failure");
        EXPECT_EQ(rows(), expectedRows());
        EXPECT_EQ(text("txtChSum"), " 2002");
        EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    }
}

TEST_F(TransmitterEditorTest, theBoxFollowsItsStateAndGatesLoadAndTheReservedRows) {
    open(false);
    auto* load = child<QPushButton>("cmdLoad");
    clickBit(26, 0); // not clickable while the box is clear
    EXPECT_EQ(value(26), 0);

    toggleLoadOnChange();
    EXPECT_TRUE(editor->LoadOnChange());
    EXPECT_FALSE(load->isEnabled());
    editor->findChild<QAction*>("mnuLoad")->trigger();
    EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"No USB connection"});

    // Set by the program, the box still decides.
    child<QCheckBox>("ChkChange")->setChecked(false);
    EXPECT_FALSE(editor->LoadOnChange());
    EXPECT_TRUE(load->isEnabled()); // without a card too
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(TransmitterEditorTest, decodingAnImageWritesNothingAndKeepsTheBoxTicked) {
    open(true);
    toggleLoadOnChange();
    startRecording();
    QByteArray image = imageA();
    image[9] = static_cast<char>(0x70); // 09h with MSEL 7
    ASSERT_TRUE(showImage(image));
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_TRUE(editor->LoadOnChange());
    EXPECT_EQ(value(16), 0x30);
    EXPECT_EQ(value(15), 0x30);
    EXPECT_EQ(text("cbo09"), "3");
    // A short image changes nothing.
    EXPECT_FALSE(showImage(image.left(26)));
    EXPECT_EQ(value(15), 0x30);
}

TEST_F(TransmitterEditorTest, restoresItsPositionOnTheScreenAndStoresItWhenClosing) {
    const QString section = QString::fromLatin1(frmTransmitter::kName);
    shell::SettingsStore().setValue(section, "Layout", "-120,300");
    open(false);
    EXPECT_EQ(controls::pixelsToTwips(editor->pos()).x(), 0);
    EXPECT_NEAR(controls::pixelsToTwips(editor->pos()).y(), 300, 15);
    editor->move(controls::twipsToPixels(QPoint(1500, 900)));
    editor->close();
    settle();
    const auto stored = shell::SettingsStore().windowPosition(section);
    ASSERT_TRUE(stored);
    EXPECT_NEAR(stored->left, 1500, 15);
    EXPECT_NEAR(stored->top, 900, 15);

    // A stored value without a comma is no position: the window opens where it would anyway.
    shell::SettingsStore().setValue(section, "Layout", "1200");
    open(false);
    EXPECT_TRUE(editor->isVisible());
}

// The program closes every window while Read or Load waits for the card's first answer, as a lost link
// does: the editor stops there, shows nothing more and is gone once its handler has returned.
TEST_F(TransmitterEditorTest, closedWhileWaitingForTheCardStopsAndGoes) {
    shell::WindowRegistry& registry = shell::windowRegistry();
    const struct {
        const char* button;
        QList<QByteArray> sent;
    } cases[] = {
        {"cmdRead", {rdee(255)}},
        {"cmdLoad",
         {QByteArray("WREE") +
              bytes({96, 255, 0xBF, 0xB5, 0x5E, 0xC8, 0xF1, 0x23, 0x77, 0x00, 0x05, 0x00, 0x06}),
          rdee(255)}},
    };
    for (const auto& c : cases) {
        open(true);
        startRecording();
        // The first read the card receives closes them, while the editor waits for its answer.
        testsupport::onNextRequest(sim, "RDEE", [&registry] { registry.closeAll(); });
        QTest::mouseClick(child<QPushButton>(c.button), Qt::LeftButton);

        EXPECT_EQ(frames(), c.sent) << c.button;
        EXPECT_FALSE(clock.pauses().contains(kSettle)) << c.button;
        EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty()) << c.button;
        EXPECT_FALSE(registry.isLoaded(QString::fromLatin1(frmTransmitter::kName))) << c.button;
        testsupport::settle();
        EXPECT_TRUE(editor.isNull()) << c.button;
    }
}

TEST_F(TransmitterEditorTest, screenshotOfEveryTab) {
    open(true);
    testsupport::screenshotEveryTab(editor.data(), child<QTabWidget>("TabStrip1"),
                                    QStringLiteral("frmTransmitter"));
}
