/*
 * Tests ucBitsField, a row of eight bit boxes with a decimal and a hex read-out, by driving it the
 * way a host does. The per-bit setters act on whichever box setBitIndex last chose, so every step
 * sets the index first. WriteByte fills the shown boxes and resets the index to 0, ReadByte sums
 * the boxes' texts, and only a user's toggle raises ClickBit. Looks, indices outside the boxes,
 * the fixed size and a control array's element index are checked too.
 */
#include "bit_box.h"
#include "colors.h"
#include "twips.h"
#include "ucBitsField.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Boxes are found by object name, txtBit_ followed by the bit number; with no box of that name
// this returns null.
BitBox* box(ucBitsField& f, int bit) {
    return f.findChild<BitBox*>(QStringLiteral("txtBit_%1").arg(bit));
}

// The boxes' texts from bit 7 down to bit 0, a blank box as '-'.
std::string texts(ucBitsField& f) {
    std::string s;
    for (int bit = 7; bit >= 0; --bit) {
        const QString t = box(f, bit)->text();
        s += t.isEmpty() ? "-" : t.toStdString();
    }
    return s;
}

// The name is one of the two read-out labels, lblFSum for the decimal sum or lblHex for the hex.
QString readout(ucBitsField& f, const char* name) {
    return f.findChild<QLabel*>(name)->text();
}

// Sets up bits as a host does: "E" editable, "R" shown but fixed, "H" hidden, "." left untouched;
// bit 7 first.
void setUp(ucBitsField& f, const char* layout) {
    for (int bit = 0; bit < 8; ++bit) {
        // The layout string is read from its end, so for "....EEEE" bit 0 takes the last 'E' and
        // bits 4 to 7 take dots.
        const char c = layout[7 - bit];
        if (c == '.') continue;
        f.setBitIndex(bit);
        f.setBitVisible(c != 'H');
        // A hidden bit never has its enable flag set here, so hiding leaves that flag as it was.
        if (c != 'H') f.setBitEnable(c == 'E');
    }
}

} // namespace

TEST(BitsField, writeByteShowsVisibleBitsAndReadByteCountsBoxes) {
    // For 165 (10100101) under "....EEEE" only the low four boxes are written, 0101; the untouched
    // upper boxes keep "0" and still count, giving 5. Under "HHEEEHHH" bits 3 to 5 are shown, so
    // 255 reads back 8+16+32 = 56, 38h.
    const struct {
        const char* layout;
        int value;
        const char* texts;
        int readByte;
        const char* hex;
    } cases[] = {
        {"........", 5, "00000000", 0, "0h"},      // nothing visible yet: nothing changes
        {"....EEEE", 165, "00000101", 5, "5h"},    // untouched boxes keep their texts and still count
        {"EEEEEEEE", 255, "11111111", 255, "FFh"}, //
        {"EEEEEEEE", 26, "00011010", 26, "1Ah"},   //
        {"EEEEEEEE", 300, "11111111", 255, "FFh"}, // 256 and more: every visible box 1
        {"EEEEEEEE", -1, "00000000", 0, "0h"},     // negative: every visible box 0
        {"HHEEEHHH", 255, "--111---", 56, "38h"},  // hidden bits take their weight but show nothing
        {"HHEEEHHH", 40, "--101---", 40, "28h"},   //
        {"ERRRRRRR", 128, "10000000", 128, "80h"}, // fixed bits show the value too
    };
    for (const auto& c : cases) {
        ucBitsField f;
        setUp(f, c.layout);
        // The index is moved off 0 before writing so the last check can show that WriteByte resets
        // it.
        f.setBitIndex(5);
        f.WriteByte(c.value);
        EXPECT_EQ(texts(f), c.texts) << c.layout << " " << c.value;
        EXPECT_EQ(f.ReadByte(), c.readByte) << c.layout << " " << c.value;
        EXPECT_EQ(readout(f, "lblFSum"), QString::number(c.readByte));
        EXPECT_EQ(readout(f, "lblHex"), c.hex);
        EXPECT_EQ(f.BitIndex(), 0);
    }
}

TEST(BitsField, bitLooks) {
    using controls::toQColor;
    const QColor hidden = toQColor(0x808080), fixed = toQColor(0x8000000F), editable = toQColor(0x80000005),
                 marked = toQColor(0xC0FFFF), designBit3 = toQColor(0x80000005);
    enum Op { Vis, Hide, Enable, Disable, Mark, Unmark };
    const struct {
        const char* name;
        std::vector<Op> ops;
        QColor color;
        bool enabled;
        const char* text;
    } cases[] = {
        {"untouched", {}, designBit3, true, "0"},
        {"hidden", {Hide}, hidden, false, ""},
        {"shown keeps enabled", {Vis}, fixed, true, "0"},
        {"editable", {Vis, Enable}, editable, true, "0"},
        {"fixed", {Vis, Disable}, fixed, false, "0"},
        {"marked keeps enabled", {Vis, Enable, Mark}, marked, true, "0"},
        {"marked fixed", {Vis, Disable, Mark}, marked, false, "0"},
        {"unmarked editable", {Vis, Enable, Mark, Unmark}, editable, true, "0"},
        {"unmarked fixed", {Vis, Disable, Mark, Unmark}, fixed, false, "0"},
        {"enable and mark need the flag", {Enable, Mark}, designBit3, true, "0"},
        {"hidden then shown stays off and blank", {Hide, Vis}, fixed, false, ""},
        {"hidden then shown then enabled", {Hide, Vis, Enable}, editable, true, ""},
    };
    // Each case starts from a fresh field and applies its steps to bit 3 in order; the case
    // without Vis shows Enable and Mark leave the look untouched, and a hidden-then-shown box
    // stays disabled and blank until enabled.
    for (const auto& c : cases) {
        ucBitsField f;
        f.setBitIndex(3);
        for (Op op : c.ops) {
            switch (op) {
            case Vis:
                f.setBitVisible(true);
                break;
            case Hide:
                f.setBitVisible(false);
                break;
            case Enable:
                f.setBitEnable(true);
                break;
            case Disable:
                f.setBitEnable(false);
                break;
            case Mark:
                f.setBitRead(true);
                break;
            case Unmark:
                f.setBitRead(false);
                break;
            }
        }
        EXPECT_EQ(box(f, 3)->background(), c.color) << c.name;
        EXPECT_EQ(box(f, 3)->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(f.BitEnable(), c.enabled) << c.name;
        EXPECT_EQ(box(f, 3)->text(), c.text) << c.name;
    }
}

TEST(BitsField, aClickTogglesAndRaisesClickBitButWriteByteDoesNot) {
    ucBitsField f;
    f.show();
    // The trailing 'R' makes bit 0 fixed, which the click at bit 0 below relies on.
    setUp(f, "EEEEEEER");
    QSignalSpy spy(&f, &ucBitsField::ClickBit);
    int indexAtEvent = -1;
    QString fsumAtEvent;
    QObject::connect(&f, &ucBitsField::ClickBit, [&] {
        indexAtEvent = f.BitIndex();
        fsumAtEvent = readout(f, "lblFSum");
    });

    // 0x81 sets bits 7 and 0; spy.count() stays 0 because a write raises no ClickBit.
    f.WriteByte(0x81);
    EXPECT_EQ(spy.count(), 0);

    // Bit 6 adds 64: 0x81 + 0x40 = 0xC1 = 193. The handler sees the index already at 6 and the sum
    // already updated when ClickBit fires.
    QTest::mouseClick(box(f, 6), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(indexAtEvent, 6);
    EXPECT_EQ(fsumAtEvent, "193");
    EXPECT_EQ(readout(f, "lblHex"), "C1h");

    // Clearing bit 7 takes 0xC1 down to 0x41.
    QTest::mouseClick(box(f, 7), Qt::LeftButton); // "1" becomes "0"
    EXPECT_EQ(f.ReadByte(), 0x41);

    QTest::mouseClick(box(f, 0), Qt::LeftButton); // fixed bit: no toggle, no event
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(f.ReadByte(), 0x41);

    // The keyboard toggles with Space only; typed characters do nothing.
    box(f, 2)->setFocus();
    // A digit and Backspace leave the text "0"; Space then toggles it to "1" and raises the third
    // ClickBit with index 2.
    QTest::keyClick(box(f, 2), Qt::Key_7);
    QTest::keyClick(box(f, 2), Qt::Key_Backspace);
    EXPECT_EQ(box(f, 2)->text(), "0");
    QTest::keyClick(box(f, 2), Qt::Key_Space);
    EXPECT_EQ(box(f, 2)->text(), "1");
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(indexAtEvent, 2);
}

TEST(BitsField, aBlankEnabledBoxBecomesOne) {
    ucBitsField f;
    f.show();
    f.setBitIndex(4);
    f.setBitVisible(false);
    f.setBitVisible(true);
    f.setBitEnable(true);
    ASSERT_EQ(box(f, 4)->text(), "");
    // A box blanked by hiding, once enabled, turns to "1" on a click, and ReadByte counts it: bit
    // 4 gives 16.
    QTest::mouseClick(box(f, 4), Qt::LeftButton);
    EXPECT_EQ(box(f, 4)->text(), "1");
    EXPECT_EQ(f.ReadByte(), 16);
}

TEST(BitsField, anIndexOutsideTheBoxesTouchesNothing) {
    ucBitsField f;
    // Each index lies outside 0 to 7, so every setter is ignored, the getters report false and
    // every box stays enabled with "0".
    for (int index : {-1, 8, 9, 300}) {
        f.setBitIndex(index);
        f.setBitVisible(true);
        f.setBitEnable(false);
        f.setBitRead(true);
        f.setBitVisible(false);
        EXPECT_FALSE(f.BitVisible()) << index;
        EXPECT_FALSE(f.BitEnable()) << index;
    }
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_TRUE(box(f, bit)->isEnabled());
        EXPECT_EQ(box(f, bit)->text(), "0");
    }
}

TEST(BitsField, keepsItsSizeWithOrWithoutReadouts) {
    ucBitsField f;
    // The size is 2495 by 310 twips in pixels; neither hiding the read-outs nor resize changes it.
    const QSize size = controls::twipsToPixels(QSize(2495, 310));
    EXPECT_EQ(f.size(), size);
    f.setFSum_Visible(false);
    EXPECT_FALSE(f.FSum_Visible());
    EXPECT_TRUE(f.findChild<QLabel*>("lblFSum")->isHidden());
    EXPECT_TRUE(f.findChild<QLabel*>("lblHex")->isHidden());
    f.resize(500, 100);
    EXPECT_EQ(f.size(), size);
}

TEST(BitsField, controlArrayNamesElementsAndReportsTheirIndex) {
    QWidget host;
    ucBitsFieldArray array(QStringLiteral("ucBitsField1"));
    for (int k = 0; k < 4; ++k)
        array.create(k, &host);
    host.show();
    // Elements are named by the array's base name plus _k, and an index never created gives null.
    EXPECT_EQ(host.findChild<ucBitsField*>("ucBitsField1_3"), array[3]);
    EXPECT_EQ(array[9], nullptr);
    QSignalSpy spy(&array, &ucBitsFieldArray::ClickBit);
    QTest::mouseClick(box(*array[2], 5), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // ClickBit's first argument is the element's index in the array, 2 here.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
}
