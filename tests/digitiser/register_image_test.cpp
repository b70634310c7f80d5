// The digitiser's register image, load block, check sum and row texts, without a window.

#include "register_image.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace digitiser;
using testsupport::digitiserRegisters;

namespace {

// The value-initialised `RowValues` has every row at 0, so any non-zero row after a refresh can
// only come from the image.
RowValues zeros() {
    return RowValues{};
}

} // namespace

// Row 0 keeps its earlier 3, while row 54, set to 9 beforehand, is overwritten with 0 like every
// other row.
TEST(RegisterImage, imageOfZerosLeavesTheChipRevisionAlone) {
    RowValues before = zeros();
    before[0] = 3;
    before[54] = 9;
    const RowValues after = rowsAfterImage(QByteArray(26, '\0'), before);
    EXPECT_EQ(after[0], 3);
    for (int k = 1; k < kRowCount; ++k)
        EXPECT_EQ(after[k], 0) << k;
    EXPECT_EQ(checkSum(QByteArray(26, '\0')), 0);
}

TEST(RegisterImage, imageOfOnesMasksRowsAndFoldsBitRowsBack) {
    const QByteArray ones(26, '\xFF');
    const auto set = rowsFromImage(ones);
    // Each pair is a row index and what an all-ones image gives it: rows whose register uses fewer
    // bits come back masked, so row 2 reads 240 (upper four bits), while rows 5 and 37 keep the
    // full 255.
    const std::pair<int, int> masked[] = {{2, 240},  {3, 248},  {4, 56}, {12, 254}, {13, 254}, {14, 254},
                                          {23, 254}, {30, 254}, {33, 1}, {50, 6},   {5, 255},  {37, 255}};
    for (const auto& [k, value] : masked)
        EXPECT_EQ(set[k], value) << k;

    // The refresh folds element 33 (bit 0 of 10H) back into 10H; 0FH has no row for bit 0.
    const RowValues after = rowsAfterImage(ones, zeros());
    EXPECT_EQ(after[30], 255);
    EXPECT_EQ(after[23], 254);
    EXPECT_EQ(after[2], 240);
    EXPECT_EQ(after[15], 255);
    EXPECT_EQ(after[45], 255);
    // 26 bytes of 255 give 26 × 255 = 6630, the unmasked total of the image's bytes.
    EXPECT_EQ(checkSum(ones), 6630);
}

TEST(RegisterImage, loadBlockAfterAReadClearsOnlyTheBitsNoRowCarries) {
    const QByteArray image = digitiserRegisters();
    // The block covers registers 01H to 17H, the same 23 bytes that `image.mid(1, 23)` takes.
    const QByteArray block = loadBlock(rowsAfterImage(image, zeros()));
    ASSERT_EQ(block.size(), 23);
    QByteArray expected = image.mid(1, 23);
    const std::pair<int, int> cleared[] = {{0x02, 0xF0}, {0x03, 0xF8}, {0x0B, 0xFE},
                                           {0x0C, 0xFE}, {0x0D, 0xFE}, {0x0F, 0xFE}};
    for (const auto& [reg, keep] : cleared)
        expected[reg - 1] = static_cast<char>(image[reg] & keep);
    // Comparing space-separated hex strings makes a mismatch print as a readable list of bytes.
    EXPECT_EQ(block.toHex(' '), expected.toHex(' '));
}

TEST(RegisterRows, descriptionsFollowTheirBits) {
    // Register 14H = A4H, rows 8 to 15 of tab 3; 14H = 01H; 15H = B9H, rows 1 to 7 of tab 4.
    const struct {
        int reg;
        int value;
        int firstRow;
        QStringList texts;
    } cases[] = {
        {0x14,
         0xA4,
         37,
         {"Present", "External Hsync", "Active High", "Absent", "External Vsync", "Active Low",
          "Not Detected", "Active Low"}},
        {0x14,
         0x01,
         37,
         {"Absent", "External Hsync", "Active Low", "Absent", "External Vsync", "Active High", "Not Detected",
          "Active High"}},
        {0x15,
         0xB9,
         45,
         {"Dual Channel (48 bit)", "Interleaved", "First pixel to Port B", "4:2:2", "Channel 1", "",
          "Use External Clock"}},
    };
    // Only the named register is set in an otherwise zero image, so the row texts depend on that
    // byte alone.
    for (const auto& c : cases) {
        QByteArray image(26, '\0');
        image[c.reg] = static_cast<char>(c.value);
        const auto rows = rowsFromImage(image);
        QStringList texts;
        for (int k = c.firstRow; k < c.firstRow + c.texts.size(); ++k)
            texts << (kRows[k].refresh == Refresh::Description ? descriptionOf(k, *rows[k]) : "");
        EXPECT_EQ(texts, c.texts) << c.reg;
    }
}
