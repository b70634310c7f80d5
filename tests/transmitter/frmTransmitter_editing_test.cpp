// Editing the transmitter's rows as the user does: bit clicks, the MSEL combo, the value bars by key,
// and what each edit writes to the chip with "Load Register On Change" ticked and not ticked.

#include "transmitter_fixture.h"

using namespace transmittertest;

namespace {

// The registers of the frames, in order.
QList<int> registersOf(const QList<QByteArray>& frames) {
    QList<int> regs;
    for (const QByteArray& f : frames)
        regs << static_cast<quint8>(f[5]);
    return regs;
}

class TransmitterEditingTest : public TransmitterEditorTest {
protected:
    // Opens on a chip that holds `image` and starts recording what follows.
    void openOn(const QByteArray& image, bool ticked) {
        setChip(image);
        open(true);
        if (ticked) toggleLoadOnChange();
        ASSERT_EQ(editor->LoadOnChange(), ticked);
        startRecording();
    }
    static QByteArray zeros() { return QByteArray(27, '\0'); }
    static QByteArray withRegister(QByteArray image, int reg, int v) {
        image[imageIndexOf(reg)] = static_cast<char>(v);
        return image;
    }
};

} // namespace

TEST_F(TransmitterEditingTest, aFieldClickMergesIntoItsRegisterAndWritesOnlyWhileTicked) {
    openOn(zeros(), false);
    clickBit(9, 5);
    EXPECT_EQ(value(9), 0x20);
    EXPECT_EQ(value(8), 0x20);
    EXPECT_EQ(controlText(9), "VSYNC input in original state");
    EXPECT_TRUE(frames().isEmpty());

    toggleLoadOnChange();
    clickBit(14, 0);
    EXPECT_EQ(controlText(14), "Normal operation");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x08, 0x21)}));
}

TEST_F(TransmitterEditingTest, msel4To7IsTakenBackAtOnce) {
    openOn(withRegister(zeros(), 0x09, 0x10), true); // MSEL 1
    clickBit(16, 6);
    EXPECT_EQ(value(16), 0x10);
    EXPECT_EQ(controlText(16), "Outputs the MDI bit (interrupt)");
    EXPECT_EQ(text("cbo09"), "1");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x09, 0x10)}));
}

TEST_F(TransmitterEditingTest, theMselComboWritesOnAChoiceFromItsListNeverOnTyping) {
    openOn(withRegister(zeros(), 0x09, 0x81), true); // VLOW and MDI set, MSEL 0
    auto* combo = child<TextComboBox>("cbo09");
    showTab(16);

    // Typing: 3 goes into the rows, 9 is no field value, and nothing reaches the chip.
    combo->lineEdit()->setFocus();
    QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(combo->lineEdit(), "3");
    EXPECT_EQ(value(16), 0x30);
    EXPECT_EQ(value(15), 0xB1);
    QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(combo->lineEdit(), "9");
    EXPECT_EQ(value(16), 0x30);
    EXPECT_EQ(value(15), 0xB1);
    // Leaving the box writes nothing either.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    child<QCheckBox>("ChkChange")->setFocus();
    EXPECT_FALSE(combo->hasFocus());
    EXPECT_TRUE(frames().isEmpty());
    combo->lineEdit()->setFocus();

    // A choice from the list: Down picks the entry after the one chosen last ("0").
    QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(text("cbo09"), "1");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x09, 0x91)}));
    // The meaning follows the next time the row is refreshed, not the pick.
    EXPECT_EQ(controlText(16), "Disabled. MSEN output high");
}

TEST_F(TransmitterEditingTest, dkAndCtlFollowTheirBitsAndBars) {
    openOn(withRegister(zeros(), 0x0A, 0x10), true); // DKEN set
    // A DK bit moves its bar, whose own write comes first: two equal frames.
    clickBit(21, 5);
    EXPECT_EQ(child<HScrollBar>("HScrl0A_1")->value(), 1);
    EXPECT_EQ(text("txt0A_1"), "1");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x0A, 0x30), wree(0x0A, 0x30)}));

    // Not ticked, the CTL bar moved by key sets its field and writes nothing.
    toggleLoadOnChange();
    startRecording();
    stepBar("HScrl0A_2", Qt::Key_Right, 5);
    EXPECT_EQ(value(23), 10);
    EXPECT_EQ(value(21), 0x30 + 10);
    EXPECT_EQ(text("txt0A_2"), "5");
    EXPECT_TRUE(frames().isEmpty());
}

TEST_F(TransmitterEditingTest, theReservedRegistersAreEditableOnlyWhileTicked) {
    openOn(withRegister(zeros(), 0x0D, 0x55), false);
    clickBit(26, 0);
    clickBit(24, 0); // 0Bh is read only in both states
    EXPECT_EQ(value(26), 0x55);
    toggleLoadOnChange();
    clickBit(26, 1);
    clickBit(24, 0);
    EXPECT_EQ(value(26), 0x57);
    EXPECT_EQ(value(24), 0);
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x0D, 0x57)}));
}

TEST_F(TransmitterEditingTest, eachTimingEditWritesItsRegistersInOrder) {
    const struct {
        int k;
        int bit;
        QList<int> regs;
    } cases[] = {{28, 0, {0x32, 0x33, 0x32}},
                 {29, 0, {0x32, 0x33, 0x33}},
                 {30, 4, {0x33}},
                 {31, 5, {0x33}},
                 {32, 6, {0x33}},
                 {33, 0, {0x34, 0x34}},
                 {35, 0, {0x36, 0x37, 0x36}},
                 {36, 0, {0x36, 0x37, 0x37}},
                 {37, 0, {0x38, 0x39, 0x38}},
                 {38, 0, {0x38, 0x39, 0x39}},
                 {34, 0, {}},
                 {39, 0, {}}};
    openOn(zeros(), true);
    for (const auto& c : cases) {
        startRecording();
        clickBit(c.k, c.bit);
        EXPECT_EQ(registersOf(frames()), c.regs) << c.k;
    }
    // Rows 34 and 39 did not change.
    EXPECT_EQ(value(34), 0);
    EXPECT_EQ(value(39), 0);
}

TEST_F(TransmitterEditingTest, deDlyBitEightJoinsTheLowByteAndKeepsTheOther33hBits) {
    QByteArray image = withRegister(zeros(), 0x32, 200);
    image = withRegister(image, 0x33, 0x8E);
    openOn(image, true);
    clickBit(29, 0);
    EXPECT_EQ(child<HScrollBar>("HScrl32")->value(), 456);
    EXPECT_EQ(text("txt33"), "456");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x32, 200), wree(0x33, 0x8F), wree(0x33, 0x8F)}));

    startRecording();
    clickBit(30, 4); // HS_POL alone: only 33h, the other bits as they were
    EXPECT_EQ(controlText(30), "HSYNC active high");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x33, 0x9F)}));
}

TEST_F(TransmitterEditingTest, theDeDlyBarCarriesIntoBitEight) {
    QByteArray image = withRegister(zeros(), 0x32, 0xFF);
    image = withRegister(image, 0x33, 0x40);
    openOn(image, true);
    ASSERT_EQ(child<HScrollBar>("HScrl32")->value(), 255);
    stepBar("HScrl32", Qt::Key_Right, 1);
    EXPECT_EQ(value(28), 0);
    EXPECT_EQ(value(29), 1);
    EXPECT_EQ(value(32), 0x41);
    EXPECT_EQ(text("txt33"), "256");
    EXPECT_EQ(frames(), (QList<QByteArray>{wree(0x32, 0x00), wree(0x33, 0x41)}));
}

TEST_F(TransmitterEditingTest, nothingIsWrittenWhileTheBoxIsClear) {
    openOn(imageA(), false);
    clickBit(30, 4);
    clickBit(35, 7);
    clickBit(16, 4);
    stepBar("HScrl34", Qt::Key_Right, 2);
    stepBar("HScrl0A_1", Qt::Key_Left, 1);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(value(33), 0x25);
    // The block Load would send holds the edits.
    EXPECT_EQ(editor->TransmitterLoadBlock().toHex(' '), QByteArray("bf a5 3e c8 e1 25 77 80 05 00 06"));
}
