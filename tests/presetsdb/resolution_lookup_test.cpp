#include "presetsdb_fixture.h"

#include <resolution_lookup.h>

#include <gtest/gtest.h>

using cardlink::LookupResolutionName;
using cardlink::ResolutionCode;
using namespace presetsdb_test;

namespace {

// A parameter block with the given sync counts in bytes 15-16 and 17-18 (counted from 1).
QByteArray blockWithCounts(int vPeriodCount, int hPeriodCount, int size = 26) {
    QByteArray block(size, '\0');
    const int counts[] = {vPeriodCount >> 8, vPeriodCount & 0xFF, hPeriodCount >> 8, hPeriodCount & 0xFF};
    for (int i = 0; i < 4 && 14 + i < size; ++i)
        block[14 + i] = static_cast<char>(counts[i]);
    return block;
}

} // namespace

TEST(ResolutionLookup, codeCountsTheBordersPassed) {
    const QStringList v{"1000", "800", "600"};
    const QStringList h{"300", "400", "500"};
    struct Case {
        qint32 a;
        qint32 hCount;
        int i;
        int j;
    };
    const Case cases[] = {
        {700, 900, 2, 2},   // first border below 700 at index 2; first above 450 at index 2
        {700, 1200, 2, 17}, // 600 is above every border: the empty entries never stop the count
        {1000, 600, 1, 1},  // a border equal to the count is passed on both sides
        {1001, 598, 0, 0},  {500, 800, 3, 2}, // below every border: the first empty entry (0) stops it
        {0, 800, 17, 2},                      // no count at all: every entry, empty ones too, is passed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolutionCode(c.a, c.hCount, v, h), c.i * 16 + c.j) << "a " << c.a << ", H " << c.hCount;

    // Entries that are not numbers count as 0; leading numbers count as far as they go.
    EXPECT_EQ(ResolutionCode(700, 900, {"1000", "x", "600"}, {"300 lines", "500"}), 1 * 16 + 1);
}

// Looked up row by row, or in the whole table read before (while a card exchange runs): the same name.
TEST(ResolutionLookup, nameComesFromTheCodeTable) {
    QTemporaryDir dir;
    presetsdb::SeedContent seed;
    seed.codes = {{2 * 16 + 1, "b500"},
                  {2 * 16 + 2, ">out of range"},
                  {2 * 16 + 3, "b502"},
                  {2 * 16 + 4, ""},
                  {2 * 16 + 1, "a later b500"}};
    const QString path = buildSmallDatabase(dir, seed);
    // A code that is no whole number is found by no block.
    ASSERT_TRUE(execDirect(path, defaultKey(), "INSERT INTO tblCodesRez VALUES (32.5, 'half')"));
    auto opened = presetsdb::Database::open(path, defaultKey());
    ASSERT_TRUE(opened.ok()) << qPrintable(opened.error());
    const presetsdb::Database* db = opened->get();
    const cardlink::ResolutionNames names = cardlink::ResolutionNames::read(db);

    const QStringList v{"1000", "800", "600"};
    const QStringList h{"500", "501", "502", "503", "600"};
    struct Case {
        QByteArray block;
        const char* name;
    };
    const Case cases[] = {
        {blockWithCounts(700, 1001), "b500"}, // 1001 / 2 rounds to 500
        {blockWithCounts(700, 1003), "b502"}, // 1003 / 2 rounds to 502
        {blockWithCounts(700, 1002), ""},     // a name beginning with ">"
        {blockWithCounts(700, 1006), ""},     // an empty name
        {blockWithCounts(700, 2000), ""},     // a code without a row
        {blockWithCounts(700, 1001, 17), ""}, // too short to hold the counts
        {blockWithCounts(700, 800), ""},      // code 32
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupResolutionName(c.block, v, h, db), c.name);
        EXPECT_EQ(LookupResolutionName(c.block, v, h, names), c.name);
    }
    EXPECT_EQ(blockWithCounts(0, 1001).at(16), char(3));
    EXPECT_EQ(blockWithCounts(0, 1001).at(17), char(233));

    EXPECT_EQ(LookupResolutionName(blockWithCounts(700, 1001), v, h, nullptr), "");
    EXPECT_EQ(
        LookupResolutionName(blockWithCounts(700, 1001), v, h, cardlink::ResolutionNames::read(nullptr)), "");
}
