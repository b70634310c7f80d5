// The digitiser editor against the card simulator: the opening read, Read, Load with its read-back,
// failed reads, "Load Register On Change", closing, and the main window's menu item.

#include "editor_fixture.h"

#include "bit_box.h"
#include "shell_state.h"
#include "shell_windows.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QStyle>

using namespace editortest;

// Opening with open(false), as the test name has it without a card, sends no frame to the
// simulator, leaves both buttons disabled and the box unticked, and shows each of the kRowCount
// rows at 0 with the check sum text "00".
TEST_F(DigitiserEditorTest, opensWithoutACardAtZero) {
    open(false);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(editor->windowTitle(), "Trivelm Optimization");
    EXPECT_FALSE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("ChkChange")->isChecked());
    EXPECT_FALSE(editor->LoadOnChange());
    EXPECT_EQ(text("txtChSum"), "00");
    for (int k = 0; k < kRowCount; ++k)
        EXPECT_EQ(editor->row(k)->ReadByte(), 0) << k;
    EXPECT_EQ(child<QTabWidget>("TabStrip1")->currentWidget(), child<QWidget>("fraT1"));

    // The tabs' captions, headers and the texts of the rows at 0.
    const QStringList captions{"00 - 0DH", "0EH - OFH", "10H - 14H", "15H - 19H"};
    // Each of the four tabs is checked for its caption and for the same four header texts in row 0
    // of its grid; gridText takes the tab first, then row and column, as the later FlexGr1
    // item(10, 1) check on tab 0 shows.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(child<QTabWidget>("TabStrip1")->tabText(t), captions[t]);
        EXPECT_EQ((QStringList{gridText(t, 0, 0), gridText(t, 0, 1), gridText(t, 0, 2), gridText(t, 0, 3)}),
                  (QStringList{"Address", "Name", "Value", "Control"}));
    }
    EXPECT_EQ(gridText(0, 10, 0), "08");
    EXPECT_EQ(gridText(0, 10, 1), "Red Gain");
    // The name cell of Red Gain (row 10, address 08) is drawn in pure red, while row 5 of the
    // first tab has no address text at all.
    EXPECT_EQ(child<QTableWidget>("FlexGr1")->item(10, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(gridText(0, 5, 0), "");
    EXPECT_EQ(gridText(3, 4, 1), " 4:2:2 Output Mode");
    QStringList tab2;
    // The fifteen second-tab captions, 0EH bits 7 to 0 then 0FH bits 7 to 1, are gathered in that
    // order so that one comparison checks them all at their zero state.
    for (const char* box :
         {"txt0E_7", "txt0E_6", "txt0E_5", "txt0E_4", "txt0E_3", "txt0E_2", "txt0E_1", "txt0E_0", "txt0F_7",
          "txt0F_6", "txt0F_5", "txt0F_4", "txt0F_3", "txt0F_2", "txt0F_1"})
        tab2 << text(box);
    EXPECT_EQ(tab2, (QStringList{"Chip Selects Hsync Pol", "Active Low", "Active High", "Chip Selects Hsync",
                                 "Raw Hsync", "Inverse of Vsync In", "Chip Selects Vsync", "Raw Vsync",
                                 "Hsync", "Active High", "Coast", "Chip Selects Polarity", "Active Low",
                                 "Disable", "Powered Down"}));
    QStringList tab4;
    // The 15H captions and the Control column of grid rows 8 to 11 on the fourth tab are gathered
    // into one list in the order of the expected texts below.
    for (const char* box : {"txt15_7", "txt15_6", "txt15_5", "txt15_4", "txt15_3", "cbo15_2", "txt15_0"})
        tab4 << text(box);
    for (int row = 8; row <= 11; ++row)
        tab4 << gridText(3, row, 3);
    EXPECT_EQ(tab4, (QStringList{"Single Channel (24 bit)", "Interleaved", "First pixel to Port A", "4:4:4",
                                 "Channel 0", "75 MHz", "Use Internal PLL", "Must be set to 11111110",
                                 "Must be set to 00000000", "Read only", "Read only"}));
    // Every companion readout of a derived value shows "0" before anything has been read.
    EXPECT_EQ(
        (QStringList{text("txtPLLc"), text("cbo03_1"), text("cbo03_2"), text("txt10"), text("txtRedC")}),
        (QStringList{"0", "0", "0", "0", "0"}));
}

// With a card, opening sends exactly two requests, rdee(255) then rdee(254), and the load block
// equals what blockAfterReading derives from chipA; rows 54 and 55 then read 12H and 34H.
TEST_F(DigitiserEditorTest, opensWithACardAndShowsTheChip) {
    open(true);
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));
    EXPECT_EQ(editor->DigitizerLoadBlock().toHex(' '), blockAfterReading(chipA()).toHex(' '));
    EXPECT_EQ(editor->row(54)->ReadByte(), 0x12);
    EXPECT_EQ(editor->row(55)->ReadByte(), 0x34);
    EXPECT_EQ(text("txtChSum"), checkSumText(chipA()));
    EXPECT_FALSE(clock.pauses().contains(kStatusPause)); // no status text on opening
    // Unlike the opening without a card, the two buttons and the box are enabled here.
    EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("ChkChange")->isEnabled());
}

// Only the second request is silenced, so both frames still go out, yet the read as a whole fails:
// the rows and check sum stay at zero and "Failure" is shown, with the status pause as the last
// pause.
TEST_F(DigitiserEditorTest, openingReadThatFailsReportsItAndLeavesTheRowsAtZero) {
    faultOnRequest(rdee(254), Fault::Silence);
    open(true);
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));
    for (int k = 0; k < kRowCount; ++k)
        EXPECT_EQ(editor->row(k)->ReadByte(), 0) << k;
    EXPECT_EQ(text("txtChSum"), "00");
    EXPECT_EQ(text("txtMsg"), "Failure");
    EXPECT_EQ(clock.pauses().last(), kStatusPause);
}

// chipB is placed in the simulator after opening, and the frames and pauses are cleared, so only
// what Read itself sends and waits for is seen below.
TEST_F(DigitiserEditorTest, readShowsTheChipInEveryRowWithItsCompanionsAndCheckSum) {
    open(true);
    sim.digitiserRegisters() = chipB();
    sim.clearFrames();
    clock.clear();
    QList<std::pair<int, bool>> boxAtPause;
    // Each pause is recorded with its length and whether the box is enabled at that moment, so
    // that the loop further down can require the box to be disabled in every pause except the
    // status pause.
    clock.onPause = [&](int ms) {
        boxAtPause << std::make_pair(ms, child<QCheckBox>("ChkChange")->isEnabled());
    };

    child<QPushButton>("cmdRead")->click();

    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));
    const QByteArray image = chipB();
    EXPECT_EQ(editor->DigitizerLoadBlock().toHex(' '), blockAfterReading(image).toHex(' '));
    EXPECT_EQ(editor->row(0)->ReadByte(), 0x03);
    EXPECT_EQ(editor->row(4)->ReadByte(), 0x20);  // charge pump 4 of 03H = A0H
    EXPECT_EQ(editor->row(16)->ReadByte(), 0x40); // 0EH = C3H, bit 6
    EXPECT_EQ(editor->row(33)->ReadByte(), 0x01); // 10H = 4FH, bit 0
    EXPECT_EQ(editor->row(44)->ReadByte(), 0x00); // 14H = C0H, bit 0
    EXPECT_EQ(editor->row(50)->ReadByte(), 0x04); // 15H = 04H, bandwidth 2
    EXPECT_EQ(text("txtChSum"), checkSumText(image));

    // Companions: the divisor 41H * 16 + 90H \ 16 = 1049, VCO range 2, pump 4, phase F8H \ 8 = 31,
    // SOG threshold 4FH \ 8 = 9, gains 100/120/140 and offsets 100/120/140.
    EXPECT_EQ(text("txtPLLc"), "1049");
    EXPECT_EQ(child<HScrollBar>("HScrlPLL")->value(), 1049);
    EXPECT_EQ(text("cbo03_1"), "2");
    EXPECT_EQ(text("cbo03_2"), "4");
    EXPECT_EQ(child<HScrollBar>("HScrlPhA")->value(), 31);
    EXPECT_EQ(text("txtPhAdj"), "31");
    EXPECT_EQ(child<HScrollBar>("HScrlClDur")->value(), 0x30);
    EXPECT_EQ(child<HScrollBar>("HScrl10")->value(), 9);
    EXPECT_EQ(text("txt10"), "9");
    EXPECT_EQ(child<HScrollBar>("HScrl13")->value(), 6);
    EXPECT_EQ(child<HScrollBar>("HScrlCB")->value(), 140);
    EXPECT_EQ(child<HScrollBar>("HScrlBrG")->value(), 120);
    EXPECT_EQ(child<HScrollBar>("HScrlContrast")->value(), 100);
    EXPECT_EQ(child<HScrollBar>("HScrlBritnes")->value(), 100);
    EXPECT_EQ(text("txt0E_6"), "Active High");
    EXPECT_EQ(text("txt0F_1"), "Normal Operation");
    EXPECT_EQ(text("txt14_7"), "Present");
    EXPECT_EQ(text("cbo15_2"), "300 MHz");

    // "Read OK" over the Read button, after the pause that gives the buttons back.
    EXPECT_EQ(text("txtMsg"), "Read OK");
    // The status box is moved to the Read button's x position and is hidden again once the status
    // pause has passed.
    EXPECT_EQ(child<QLineEdit>("txtMsg")->x(), child<QPushButton>("cmdRead")->x());
    EXPECT_FALSE(child<QLineEdit>("txtMsg")->isVisible());
    const QList<int> pauses = clock.pauses();
    ASSERT_GE(pauses.size(), 2);
    // The read pause comes before the status pause, and these two end the list of pauses.
    EXPECT_EQ(pauses.mid(pauses.size() - 2), (QList<int>{kReadPause, kStatusPause}));
    // The box can't be toggled while the read runs.
    for (const auto& [ms, enabled] : boxAtPause)
        EXPECT_EQ(enabled, ms == kStatusPause) << ms;
    EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
}

TEST_F(DigitiserEditorTest, aReadWithoutACompleteImageChangesNothing) {
    // Each case cuts the read at the first or the second request, by silence or by a short answer;
    // param is passed to faultOnRequest as given, and frameCount is how many requests reach the
    // card, so a failed first request keeps the second from being sent.
    const struct {
        const char* name;
        QByteArray request;
        Fault fault;
        int param;
        int frameCount;
    } cases[] = {
        {"first silent", rdee(255), Fault::Silence, 0, 1},
        {"first 20 bytes", rdee(255), Fault::Short, 6 + 20, 1},
        {"second silent", rdee(254), Fault::Silence, 0, 2},
        {"second 1 byte", rdee(254), Fault::Short, 6 + 1, 2},
    };
    open(true);
    sim.digitiserRegisters() = chipB();
    // The rows decoded from chipA at opening are kept; each failed read must leave them, the chipA
    // check sum and HScrlCR at 28H unchanged, although the simulator now holds chipB.
    const RowValues before = editor->rowValues();
    for (const auto& c : cases) {
        sim.clearFrames();
        faultOnRequest(c.request, c.fault, c.param);
        child<QPushButton>("cmdRead")->click();
        EXPECT_EQ(frames().size(), c.frameCount) << c.name;
        EXPECT_EQ(editor->rowValues(), before) << c.name;
        EXPECT_EQ(text("txtChSum"), checkSumText(chipA())) << c.name;
        EXPECT_EQ(child<HScrollBar>("HScrlCR")->value(), 0x28) << c.name;
        EXPECT_EQ(text("txtMsg"), "Failure") << c.name;
        EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled()) << c.name;
        EXPECT_TRUE(child<QCheckBox>("ChkChange")->isEnabled()) << c.name;
    }
}

// Load sends one WREE frame with the bytes 32 and 255 followed by the whole load block, then reads
// back with rdee(255).
TEST_F(DigitiserEditorTest, loadWritesTheBlockAndChecksTheReadBack) {
    open(true);
    sim.clearFrames();
    clock.clear();
    QStringList captionAtPause;
    // At each pause the Load caption is recorded, with "+box" appended when the box is enabled;
    // only "Loading" is left after duplicates are removed, so throughout the load the caption
    // reads "Loading" and the box is disabled.
    clock.onPause = [&](int) {
        captionAtPause << child<QPushButton>("cmdLoad")->text() +
                              (child<QCheckBox>("ChkChange")->isEnabled() ? "+box" : "");
    };

    child<QPushButton>("cmdLoad")->click();

    const QByteArray block = blockAfterReading(chipA());
    EXPECT_EQ(frames(), (QList<QByteArray>{QByteArray("WREE") + bytes({32, 255}) + block, rdee(255)}));
    // A matching read-back shows no message box and puts "OK" over the Load button instead.
    EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty());
    EXPECT_EQ(text("txtMsg"), "OK");
    EXPECT_EQ(child<QLineEdit>("txtMsg")->x(), child<QPushButton>("cmdLoad")->x());
    EXPECT_EQ(clock.pauses().last(), kStatusPause);
    captionAtPause.removeDuplicates();
    EXPECT_EQ(captionAtPause, QStringList{"Loading"});
    EXPECT_EQ(text("cmdLoad"), "&Load");
    EXPECT_TRUE(child<QPushButton>("cmdLoad")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("ChkChange")->isEnabled());
    EXPECT_EQ(editor->DigitizerLoadBlock(), block); // Load does not decode the read-back

    // A read-back that differs is a failure, and so is none at all.
    for (Fault fault : {Fault::Garbage, Fault::Silence}) {
        shell::dialogs::clear();
        // The dialog list is cleared first, so that exactly one "Failure" box is expected from
        // each faulted read-back, after which the caption returns to "&Load" and Read is enabled
        // again.
        faultOnRequest(rdee(255), fault);
        child<QPushButton>("cmdLoad")->click();
        EXPECT_EQ(shell::dialogs::shownMessages(), QStringList{"Failure"});
        EXPECT_EQ(text("cmdLoad"), "&Load");
        EXPECT_TRUE(child<QPushButton>("cmdRead")->isEnabled());
    }
}

// The box is ticked so the test can show that showImage sends nothing even while Load Register On
// Change is on.
TEST_F(DigitiserEditorTest, setToTableSpreadsACompleteImageOnlyAndNeverWrites) {
    open(true);
    child<QCheckBox>("ChkChange")->click();
    ASSERT_TRUE(editor->LoadOnChange());
    sim.clearFrames();

    // Gains 40, 10, 25 and offsets 129, 131, 127: the master bars stand at the smallest.
    QByteArray image = chipB();
    // Bytes 08H to 0DH become gains 40, 10, 25 and offsets 129, 131, 127; bit 0 of rows 12 to 14
    // is fixed, so they read 128, 130, 126, and the master bars take the smallest: contrast 10,
    // brightness 126.
    image.replace(0x08, 6, bytes({40, 10, 25, 129, 131, 127}));
    EXPECT_TRUE(showImage(image));
    EXPECT_EQ(
        (QList<int>{editor->row(12)->ReadByte(), editor->row(13)->ReadByte(), editor->row(14)->ReadByte()}),
        (QList<int>{128, 130, 126}));
    EXPECT_EQ(child<HScrollBar>("HScrlContrast")->value(), 10);
    EXPECT_EQ(child<HScrollBar>("HScrlBritnes")->value(), 126);
    EXPECT_EQ(text("txtChSum"), checkSumText(image));

    // 24 bytes are no image: nothing changes.
    const RowValues before = editor->rowValues();
    // A 24-byte image is refused with false and leaves rows and check sum as they were, while 26
    // bytes are accepted.
    EXPECT_FALSE(showImage(chipA().left(24)));
    EXPECT_EQ(editor->rowValues(), before);
    EXPECT_EQ(text("txtChSum"), checkSumText(image));

    EXPECT_TRUE(showImage(QByteArray(26, '\xFF')));
    // Worked example: 26 bytes of FFH sum to 26 × 255 = 6630, shown with a leading space.
    EXPECT_EQ(text("txtChSum"), " 6630");
    EXPECT_TRUE(editor->LoadOnChange());
    // Pumping for 100 ms with a condition that never holds gives any queued write time to reach
    // the simulator, so an empty frame list proves none was sent.
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(DigitiserEditorTest, rowsShowTheirBitsAfterSetToTable) {
    open(false);
    ASSERT_TRUE(showImage(QByteArray(26, '\xFF')));
    // Per row, bits 7 to 0: E editable, F fixed, R read-only, H hidden; after an image of FFH every
    // shown bit reads a digit and a hidden one is blank (the phase bar has put 0 in bits 2-0 of 04H).
    const struct {
        int k;
        const char* looks;
        bool readouts;
        int value;
    } rows[] = {
        {0, "FFFFFFFF", true, 255},  {2, "EEEEFFFF", true, 240},  {3, "EEFFFFFF", true, 248},
        {4, "HHEEEHHH", false, 56},  {5, "EEEEEFFF", true, 248},  {12, "EEEEEEEF", true, 254},
        {15, "EFFFFFFF", true, 255}, {22, "HHHHHHHE", false, 1},  {23, "EFFFFFFF", true, 254},
        {30, "EEEEEFFF", true, 255}, {37, "RFFFFFFF", true, 255}, {41, "HHHHRHHH", false, 8},
        {50, "HHHHHEEH", false, 6},  {54, "RRRRRRRR", true, 255},
    };
    const QColor readOnly = QColor(0xFF, 0xFF, 0xC0); // &HC0FFFF
    for (const auto& r : rows) {
        ucBitsField* e = editor->row(r.k);
        QString looks;
        QString shown;
        // setBitIndex selects the bit that BitVisible and BitEnable then report on; going from 7
        // down to 0 builds each string in the same order as the table's looks.
        for (int bit = 7; bit >= 0; --bit) {
            e->setBitIndex(bit);
            const auto* box = e->findChild<BitBox*>(QStringLiteral("txtBit_%1").arg(bit));
            // Hidden is tested first and editable next; among the bits left, a background of
            // FFFFC0 marks read-only, and any other counts as fixed.
            const char look = !e->BitVisible()                ? 'H'
                              : e->BitEnable()                ? 'E'
                              : box->background() == readOnly ? 'R'
                                                              : 'F';
            looks += QLatin1Char(look);
            shown += box->text().isEmpty() ? QStringLiteral("-") : box->text();
        }
        EXPECT_EQ(looks, r.looks) << r.k;
        // In the table the readouts are hidden exactly for the rows that have a hidden bit: rows
        // 4, 22, 41 and 50.
        EXPECT_EQ(e->FSum_Visible(), r.readouts) << r.k;
        // For the rows with hidden bits the value is the sum of the shown bits: row 4 has bits 5
        // to 3, giving 32 + 16 + 8 = 56, and row 50 has bits 2 and 1, giving 6.
        EXPECT_EQ(e->ReadByte(), r.value) << r.k;
        // A blank bit box, shown as "-", must coincide with a hidden bit and appear nowhere else.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(shown[i] == '-', looks[i] == 'H') << r.k << " bit " << 7 - i;
    }
}

TEST_F(DigitiserEditorTest, loadRegisterOnChangeWritesAClickedBitAtOnce) {
    open(true);
    child<QTabWidget>("TabStrip1")->setCurrentIndex(1);
    auto* bit6 = editor->row(16)->findChild<BitBox*>(QStringLiteral("txtBit_6"));
    ASSERT_NE(bit6, nullptr);
    const int before = editor->row(15)->ReadByte(); // 0EH = 5AH: bit 6 set

    child<QCheckBox>("ChkChange")->click();
    sim.clearFrames();
    // With the box ticked, clicking bit 6 clears it in row 15 and sends one WREE frame of 32,
    // address 0EH and the new byte, for example 5AH & ~40H = 1AH.
    QTest::mouseClick(bit6, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !frames().isEmpty(); }));
    EXPECT_EQ(editor->row(15)->ReadByte(), before & ~0x40);
    EXPECT_EQ(text("txt0E_6"), "Active Low");
    EXPECT_EQ(frames(), QList<QByteArray>{QByteArray("WREE") + bytes({32, 0x0E, before & ~0x40})});

    // Once the box is unticked, the same click still sets the bit back in the row, but no frame
    // follows it.
    child<QCheckBox>("ChkChange")->click();
    sim.clearFrames();
    QTest::mouseClick(bit6, Qt::LeftButton);
    EXPECT_EQ(editor->row(15)->ReadByte(), before);
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(frames().isEmpty());
}

// A bar moved past the input (a screen reader sets its value) while Read talks to the card writes
// nothing, although "Load Register On Change" is ticked; moved afterwards, it writes.
TEST_F(DigitiserEditorTest, aBarMovedPastTheInputDuringReadWritesNothing) {
    open(true);
    tickLoadOnChange();
    auto* bar = child<HScrollBar>("HScrlPLL");
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(bar)->valueInterface();
    ASSERT_NE(value, nullptr);
    sim.clearFrames();
    int moves = 0;
    // Each pause queues one accessible value change on the PLL bar; it acts only while
    // cardlink::inputHeld() is true and only once, through moves, and it toggles between 100 and
    // 101 so that the value always changes.
    clock.onPause = [&](int) {
        QMetaObject::invokeMethod(
            bar,
            [&] {
                if (!cardlink::inputHeld() || moves > 0) return;
                ++moves;
                value->setCurrentValue(bar->value() == 100 ? 101 : 100);
            },
            Qt::QueuedConnection);
    };
    child<QPushButton>("cmdRead")->click();
    clock.onPause = nullptr;
    pumpUntil([] { return false; }, 100);
    EXPECT_GT(moves, 0);
    // Read still sends only its two requests, so the bar moved during it wrote nothing.
    EXPECT_EQ(frames(), (QList<QByteArray>{rdee(255), rdee(254)}));

    sim.clearFrames();
    // The same kind of move once Read is over is expected to give two entries from writesAfter(2).
    value->setCurrentValue(bar->value() == 100 ? 101 : 100);
    EXPECT_EQ(writesAfter(2).size(), 2);
}

TEST_F(DigitiserEditorTest, closingStoresThePositionAndClosesTheTestBarsItOpened) {
    shell::WindowRegistry& registry = shell::windowRegistry();
    shell::registerShellWindows(registry);
    shell::SettingsStore settings;

    settings.storeWindowPosition(frmAD9888::kLayoutSection, {120, -30});
    // The round with AllBarsMode 1 comes before the one with 0, and before each round the three
    // test bars are opened through the registry.
    for (int allBars : {1, 0}) {
        for (const char* bar : {"frmTest", "frmTestC", "frmTestG"})
            registry.window(bar);
        shell::shellState().AllBarsMode = allBars;
        open(false);
        // The stored y of -30 comes out as 0 when the window opens, while x stays at 120 twips.
        EXPECT_EQ(editor->pos(), controls::twipsToPixels(QPoint(120, 0)));
        child<QCheckBox>("ChkChange")->click();
        editor->close();
        settle();
        EXPECT_FALSE(editor->LoadOnChange());
        // On closing, the "Layout" setting holds the window's position in twips as "x,y".
        const QPoint at = controls::pixelsToTwips(editor->pos());
        EXPECT_EQ(settings.value(frmAD9888::kLayoutSection, "Layout"),
                  QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
        // frmTestC is unloaded only when AllBarsMode was 0, and closing leaves AllBarsMode at 0 in
        // both rounds.
        EXPECT_EQ(registry.isLoaded("frmTestC"), allBars == 0) << allBars;
        EXPECT_EQ(shell::shellState().AllBarsMode, 0);
        // The original position is stored again so that the next round opens from the same
        // setting.
        settings.storeWindowPosition(frmAD9888::kLayoutSection, {120, -30});
    }
}

// The program closes every window while Read or Load waits for the card's first answer, as a lost link
// does: the editor stops there, shows nothing more and is gone once its handler has returned.
TEST_F(DigitiserEditorTest, closedWhileWaitingForTheCardStopsAndGoes) {
    registerDigitiserWindows();
    shell::WindowRegistry& registry = shell::windowRegistry();
    const struct {
        const char* button;
        QList<QByteArray> sent;
    } cases[] = {
        {"cmdRead", {rdee(255)}},
        {"cmdLoad", {QByteArray("WREE") + bytes({32, 255}) + blockAfterReading(chipA()), rdee(255)}},
    };
    for (const auto& c : cases) {
        // Each case marks the link connected, opens a fresh editor through the registry and waits
        // for the two frames of its opening read before the counters are cleared.
        cardlink::state().Connected = true;
        QPointer<QWidget> window = testsupport::openWindow(QString::fromLatin1(frmAD9888::kName), registry);
        ASSERT_NE(window, nullptr);
        pumpUntil([&] { return frames().size() == 2; }); // the opening read
        sim.clearFrames();
        clock.clear();
        // The first read the card receives closes them, while the editor waits for its answer.
        testsupport::onNextRequest(sim, "RDEE", [&registry] { registry.closeAll(); });
        QTest::mouseClick(testsupport::namedChild<QPushButton>(window, QString::fromLatin1(c.button)),
                          Qt::LeftButton);

        // Read stops after its first request, and Load after its write and read-back; neither
        // shows a status pause nor a message box.
        EXPECT_EQ(frames(), c.sent) << c.button;
        EXPECT_FALSE(clock.pauses().contains(kStatusPause)) << c.button;
        EXPECT_TRUE(shell::dialogs::shownMessages().isEmpty()) << c.button;
        // The editor leaves the registry at once, but the QPointer only turns null after settle,
        // once the handler has returned and the widget is deleted.
        EXPECT_FALSE(registry.isLoaded(QString::fromLatin1(frmAD9888::kName))) << c.button;
        settle();
        EXPECT_TRUE(window.isNull()) << c.button;
    }
}

TEST_F(DigitiserEditorTest, screenshotOfEveryTab) {
    open(true);
    testsupport::screenshotEveryTab(editor.get(), child<QTabWidget>("TabStrip1"),
                                    QStringLiteral("frmAD9888"));

    // The address box stands clear of its caption's text on its left, and of the check sum caption's on
    // its right.
    auto textOf = [&](const char* name) {
        const auto* caption = child<QLabel>(name);
        const int flags =
            static_cast<int>(caption->alignment()) | (caption->wordWrap() ? Qt::TextWordWrap : 0);
        return caption->style()
            ->itemTextRect(caption->fontMetrics(), caption->contentsRect(), flags, true, caption->text())
            .translated(caption->pos());
    };
    const QRect box = child<QWidget>("txtDevAddr")->geometry();
    // QRect::right() is left + width − 1, hence the + 1; the address box must stand at least 3
    // pixels clear of either caption's text.
    EXPECT_GE(box.left() - (textOf("lblDevAddr").right() + 1), 3);
    EXPECT_GE(textOf("lblChSum").left() - (box.right() + 1), 3);
}
