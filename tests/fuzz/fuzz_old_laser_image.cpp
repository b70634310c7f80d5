// The old laser driver's eight register bytes as its editor reads them into rows and writes them
// back: no row is half updated from a short read, composing the rows gives the bytes read in the
// bits the rows take, a read-back of what was written confirms it, and the texts stay in their tables.

#include "fuzz_support.h"
#include "old_laser_rows.h"

namespace {

QList<QByteArray> seeds() {
    QList<QByteArray> list;
    const QByteArray defaults = laser::composeImage(laser::kOldLaserDefaults);
    list << fuzz::Writer().chunk(defaults).chunk(defaults).bytes();
    list << fuzz::Writer().chunk(QByteArray(8, '\xFF')).chunk(QByteArray(8, '\x7F')).bytes();
    list << fuzz::Writer().chunk(defaults.left(7)).chunk(defaults).bytes();
    list << fuzz::Writer().chunk(QByteArray(12, '\x10')).chunk(QByteArray(3, '\0')).bytes();
    return list;
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace laser;
    fuzz::Reader in(data, size);
    const QByteArray image = in.chunk();
    const QByteArray readBack = in.chunk();

    FUZZ_CHECK(clearsRegisters(image) == (image.size() >= 4 && (image.at(3) & 0x10) != 0));
    const auto rows = rowsFromImage(image);
    FUZZ_CHECK(rows.has_value() == (image.size() >= kOldImageLength));
    if (!rows) return 0;

    for (int row = 0; row < kOldRowCount; ++row) {
        const int value = (*rows)[static_cast<size_t>(row)];
        FUZZ_CHECK((value & ~kOldRows[static_cast<size_t>(row)].mask) == 0);
        const ValuePair& pair = kOldRows[static_cast<size_t>(row)].pair;
        if (pair.box == nullptr) continue;
        const int field = fieldValue(row, value);
        FUZZ_CHECK(field >= 0 && field <= pair.max);
        if (pair.text == ValueText::BiasCurrent) FUZZ_CHECK(TextTable1(field).size() == 4);
        if (pair.text == ValueText::ModulationCurrent) {
            const QString text = TextTable2(field, value & 64 ? 3 : 0);
            FUZZ_CHECK(!text.isEmpty() && text.size() <= 5);
        }
    }

    const QByteArray composed = composeImage(*rows);
    FUZZ_CHECK(composed.size() == kOldImageLength);
    for (int i = 0; i < kOldImageLength; ++i) {
        const int mask = kOldRows[static_cast<size_t>(kWholeRegisterRows[static_cast<size_t>(i)])].mask;
        FUZZ_CHECK(static_cast<quint8>(composed[i]) == (static_cast<quint8>(image[i]) & mask));
    }
    // What a card keeps confirms the Load; the rows read from the composed image are the same rows.
    FUZZ_CHECK(loadReadBackMatches(composed, composed));
    FUZZ_CHECK(rowsFromImage(composed) == rows);
    if (loadReadBackMatches(composed, readBack)) {
        FUZZ_CHECK(readBack.size() >= kOldImageLength);
        for (int k : {0, 1, 2, 3, 5, 6})
            FUZZ_CHECK(readBack[k] == composed[k]);
    }
    return 0;
}
