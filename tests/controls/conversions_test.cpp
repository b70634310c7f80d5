/*
 * Checks the twip conversions against the screen's logical DPI, where 1440 twips make one inch,
 * and the turning of stored colour values into QColor. In plain values the low byte is red and the
 * third byte blue, so 0x0000FF is pure red; values with the top bit set instead take colours from
 * the given palette.
 */
#include "colors.h"
#include "twips.h"

#include <gtest/gtest.h>

using namespace controls;

TEST(Twips, oneInchIsTheScreensLogicalDpi) {
    const double dpi = logicalDpi();
    EXPECT_EQ(twipsToPixels(1440), qRound(dpi));
    EXPECT_EQ(twipsToPixels(2880), qRound(2 * dpi));
    // At 96 dpi, 96 pixels give back exactly 1440 twips; at other DPIs the expected value allows
    // for the rounding of dpi itself.
    EXPECT_EQ(pixelsToTwips(qRound(dpi)), qRound(1440 * qRound(dpi) / dpi));
    EXPECT_EQ(twipsToPixels(QSize(1440, 720)), QSize(qRound(dpi), qRound(dpi / 2)));
}

TEST(Twips, neighbouringRectanglesStillTouch) {
    // Boxes 180 wide every 190 twips: a 10-twip gap that rounding must neither open nor close twice.
    for (int left = 0; left < 3000; left += 190) {
        const QRect a = twipsToPixels(QRect(left, 20, 200, 285));
        const QRect b = twipsToPixels(QRect(left + 200, 20, 200, 285));
        // For each left from 0 to 2850, a's end and b's start must round to the same pixel,
        // leaving neither a gap nor an overlap.
        EXPECT_EQ(a.x() + a.width(), b.x()) << left;
    }
}

TEST(Colors, bgrValuesAndSystemColours) {
    QPalette pal;
    pal.setColor(QPalette::Base, QColor(1, 2, 3));
    pal.setColor(QPalette::Button, QColor(4, 5, 6));
    pal.setColor(QPalette::Light, QColor(7, 8, 9));
    pal.setColor(QPalette::ToolTipBase, QColor(10, 11, 12));
    pal.setColor(QPalette::Window, QColor(13, 14, 15));
    const std::pair<quint32, QColor> cases[] = {
        {0x0000FF, QColor(255, 0, 0)},     {0xFF0000, QColor(0, 0, 255)},
        {0x007F00, QColor(0, 127, 0)},     {0xC0FFFF, QColor(255, 255, 192)},
        {0xC0C0FF, QColor(255, 192, 192)}, {0x808080, QColor(128, 128, 128)},
        {0x80000005, QColor(1, 2, 3)},     {0x8000000F, QColor(4, 5, 6)},
        {0x80000014, QColor(7, 8, 9)},     {0x80000018, QColor(10, 11, 12)},
        {0x80000004, QColor(13, 14, 15)},
    };
    // Each system value maps to its own palette role, so the five distinct palette colours show
    // which role was read.
    for (const auto& [value, color] : cases)
        EXPECT_EQ(toQColor(value, pal), color) << std::hex << value;
}
