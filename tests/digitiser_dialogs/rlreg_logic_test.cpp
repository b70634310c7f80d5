// The single-register dialog's rules: the register texts it takes, the bits a Load keeps, the editor
// row of each register and how a value spreads over a split register's rows.

#include "rlreg_logic.h"

#include <gtest/gtest.h>

using namespace digitiser;

TEST(RLRegLogic, takesRegister00HTo19HOnly) {
    const struct {
        const char* text;
        std::optional<int> reg;
    } cases[] = {
        {"01", 0x01},
        {"0A", 0x0A},
        {"0e", 0x0E},
        {"17", 0x17},
        {"19", 0x19},
        {"00", 0x00},
        {"5", 0x05},
        {" 15 ", 0x15},
        {"014", 0x14}, // leading zeros and blanks around are fine
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1A", std::nullopt},
        {"FF", std::nullopt},
        {"1FF", std::nullopt},
        {"20", std::nullopt},
        {"G1", std::nullopt},
        {"0x1", std::nullopt},
        {"&H1", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"1 2", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt}, // a full-width digit one
    };
    for (const auto& c : cases)
        EXPECT_EQ(registerOfText(QString::fromUtf8(c.text)), c.reg) << c.text;
}

TEST(RLRegLogic, masksAndEditorRowsByRegister) {
    // register, kept bits, the editor row carrying its whole byte (-1: none).
    const struct {
        int reg;
        int kept;
        int row;
    } cases[] = {
        {0x00, 0xFF, -1}, {0x01, 0xFF, 1},  {0x02, 0xF0, 2},  {0x03, 0xF8, 3},  {0x04, 0xF8, 5},
        {0x05, 0xFF, 6},  {0x08, 0xFF, 9},  {0x0A, 0xFF, 11}, {0x0B, 0xFE, 12}, {0x0C, 0xFE, 13},
        {0x0D, 0xFE, 14}, {0x0E, 0xFF, 15}, {0x0F, 0xFE, 23}, {0x10, 0xFE, 30}, {0x11, 0xFF, 34},
        {0x13, 0xFF, 36}, {0x14, 0xFF, -1}, {0x15, 0xFF, 45}, {0x16, 0xFF, -1}, {0x17, 0xFF, -1},
        {0x19, 0xFF, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keptBits(c.reg), c.kept) << c.reg;
        EXPECT_EQ(registerEditorIndex(c.reg), c.row) << c.reg;
    }
}

TEST(RLRegLogic, aValueSpreadsOverEveryRowOfItsRegisterAndNoOther) {
    RowValues rows{};
    rows.fill(0x55);
    const struct {
        int reg;
        int value;
        int first;
        std::vector<int> expected; // rows first, first + 1, ...
    } cases[] = {
        {0x03, 0xA8, 3, {0xA8, 0x28}},
        {0x0E, 0xA5, 15, {0xA5, 0x00, 0x20, 0x00, 0x00, 0x04, 0x00, 0x01}},
        {0x0F, 0x6C, 23, {0x6C, 0x40, 0x20, 0x00, 0x08, 0x04, 0x00}},
        {0x10, 0x4E, 30, {0x4E, 0x04, 0x02, 0x00}},
        {0x15, 0x83, 45, {0x83, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01}},
        {0x06, 0x77, 7, {0x77}},
    };
    for (const auto& c : cases) {
        RowValues expected = rows;
        for (size_t i = 0; i < c.expected.size(); ++i)
            expected[c.first + i] = c.expected[i];
        EXPECT_EQ(spreadRegister(rows, c.reg, c.value), expected) << c.reg;
    }
    // Registers without editor rows leave every row alone.
    for (int reg : {0x00, 0x14, 0x16, 0x17, 0x18})
        EXPECT_EQ(spreadRegister(rows, reg, 0xFF), rows) << reg;
}
