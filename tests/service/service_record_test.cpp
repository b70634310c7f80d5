// The service record's layouts without a window: the running-time block, the identification texts, the
// repair table's walk and slots, and reads that the card answers in parts.

#include "service_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace service;
using cardlink::ReadReply;
using testsupport::bytes;

namespace {

// A card memory image that the walk reads from, counting its reads.
struct MemoryImage {
    QByteArray bytes = QByteArray(0x1000, '\0');
    QList<int> reads;
    int failAt = -1; // a read at this address fails

    void put(int address, const QByteArray& data) { bytes.replace(address, data.size(), data); }
    void record(int n, const QByteArray& whenWho, const QByteArray& head, const QByteArray& tail = {}) {
        put(0x0500 + 96 * n, whenWho);
        put(0x0500 + 96 * n + 32, head);
        put(0x0500 + 96 * n + 64, tail);
    }
    MemoryReader reader() {
        return [this](int address, int length) -> std::optional<QByteArray> {
            reads << address;
            if (address == failAt) return std::nullopt;
            return bytes.mid(address, length);
        };
    }
};

QList<RepairRecord> walk(MemoryImage& memory) {
    const std::optional<QList<RepairRecord>> records = walkRepairTable(memory.reader());
    EXPECT_TRUE(records.has_value());
    return records.value_or(QList<RepairRecord>());
}

} // namespace

TEST(RunningTime, decodesTheCountersOfACompleteBlockOnly) {
    const struct {
        QByteArray block;
        quint32 days;
        int celsius;
        int overDays;
    } cases[] = {
        {bytes({0, 1, 0, 0, 42, 0, 0}), 1, 0, 0},
        {bytes({0, 0xFF, 0xFF, 0xFF, 43, 0, 1}), 16777215, 0, 256},
        {bytes({9, 0xB5, 0x05, 0x00, 41, 0x02, 0x00, 7, 7}), 1461, -1, 2},
        {bytes({0, 0, 0, 0, 0, 0, 0}), 0, -26, 0},
        {bytes({0, 0, 0, 0, 255, 0, 0}), 0, 127, 0},
    };
    for (const auto& c : cases) {
        const std::optional<RunningTime> t = decodeRunningTime(c.block);
        ASSERT_TRUE(t.has_value()) << c.block.toHex().toStdString();
        EXPECT_EQ(t->runningDays, c.days);
        EXPECT_EQ(t->maxTemperatureCelsius(), c.celsius);
        EXPECT_EQ(t->overTemperatureDays, c.overDays);
    }
    // A card that did not answer, or answered short, has no counters to show.
    EXPECT_FALSE(decodeRunningTime(QByteArray(1, '\0')));
    EXPECT_FALSE(decodeRunningTime(bytes({0, 1, 0, 0, 42, 0})));
}

TEST(RunningTime, temperatureIsRoundedTowardMinusInfinityForEveryReading) {
    for (int raw = 0; raw <= 255; ++raw) {
        // The product (raw - 42) x 0.6, then the integer at or below it.
        const double product = (raw - 42) * 0.6;
        int expected = static_cast<int>(product);
        if (expected > product + 1e-9) --expected;
        EXPECT_EQ(temperatureCelsius(raw), expected) << raw;
    }
}

TEST(RunningTime, resetValueIsOneDayAtZeroDegrees) {
    EXPECT_EQ(runningTimeResetValue(), bytes({0, 1, 0, 0, 0x2A}) + QByteArray(27, '\0'));
}

TEST(IdentificationTexts, areWrittenAsTheWholeFieldAndShownAsTheNextOpeningShowsThem) {
    const auto& [partN, serN, date, salesOrder, techCode] = kIdTextFields;
    const struct {
        const IdTextField& field;
        QString typed;
        QByteArray written;
        QString shownAfter;
    } cases[] = {
        // Blanks around a part number are not stored; the field is filled with blanks.
        {partN, "  AB-12 ", "AB-12" + QByteArray(25, ' '), "AB-12"},
        {serN, "S1", "S1" + QByteArray(28, ' '), "S1"},
        // The other texts end with zero bytes, so nothing of an older, longer text stays.
        {date, "01/02/2024", "01/02/2024" + QByteArray(20, '\0'), "01/02/2024"},
        {salesOrder, " SO 7", " SO 7" + QByteArray(25, '\0'), " SO 7"},
        {techCode, QString(30, 'x'), QByteArray(30, 'x'), QString(30, 'x')},
        // Characters are stored one byte each.
        {techCode, QStringLiteral("J\u00F6rg"), "J\xF6rg" + QByteArray(26, '\0'),
         QStringLiteral("J\u00F6rg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.box);
        const QByteArray written = encodeIdText(c.field, c.typed);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(written.size(), 30);
        EXPECT_EQ(decodeIdText(c.field, written), c.shownAfter);
    }
}

TEST(IdentificationTexts, showWhatWasReadUpToAZeroByte) {
    const auto& [partN, serN, date, salesOrder, techCode] = kIdTextFields;
    EXPECT_EQ(decodeIdText(partN, "  TRV-1" + QByteArray(23, ' ')), "TRV-1");
    // The date shows its first 20 characters.
    EXPECT_EQ(decodeIdText(date, QByteArray("2009-03-17 plant 2 line 4 xx")), "2009-03-17 plant 2 l");
    EXPECT_EQ(decodeIdText(salesOrder, QByteArray("SO 1  \0tail of an old one", 25)), "SO 1  ");
    EXPECT_EQ(decodeIdText(techCode, QByteArray(1, '\0')), "");
    EXPECT_EQ(decodeIdText(salesOrder, QByteArray(30, '\xFF')), "");
}

TEST(RepairTable, walkListsRecordsUntilTheFirstUnusedOne) {
    MemoryImage memory;
    memory.record(0, "06/02/2010 A.B.", "Fibre connector replaced");
    memory.record(1, "  11/23/2011 K.M.   ", "   Capacitor C14  ");
    memory.record(3, "after the end", "never listed");
    EXPECT_EQ(walk(memory), (QList<RepairRecord>{{"06/02/2010 A.B.", "Fibre connector replaced"},
                                                 {"11/23/2011 K.M.", "Capacitor C14"}}));
    // Two slots per record, and the When/Who of the record that ends the table.
    EXPECT_EQ(memory.reads, (QList<int>{0x0500, 0x0520, 0x0560, 0x0580, 0x05C0}));
}

TEST(RepairTable, walkEndsOnlyAtAnEmptyOrErasedWhenWho) {
    const struct {
        const char* name;
        QByteArray whenWho;
        bool listed;
    } cases[] = {
        {"zero bytes", QByteArray(32, '\0'), false},
        {"blanks", QByteArray(32, ' '), false},
        {"erased memory", QByteArray(32, '\xFF'), false},
        {"blanks, then zero bytes", QByteArray(5, ' ') + QByteArray(27, '\0'), false},
        // Records a person typed stay listed, and so do the ones behind them.
        {"short text", "AB", true},
        {"control character first",
         "\x01"
         "2/2010 K.M.",
         true},
        {"Latin letters first",
         "\xC5"
         "ngstr\xF6m 2012",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage memory;
        memory.record(0, c.whenWho, "what");
        memory.record(1, "later record", "still there");
        EXPECT_EQ(walk(memory).size(), c.listed ? 2 : 0);
    }
}

TEST(RepairTable, aDescriptionThatFillsItsFirstSlotGoesOnInTheThird) {
    MemoryImage memory;
    const QByteArray head(32, 'h');
    memory.record(0, "full head", head, "tail" + QByteArray(28, '\0'));
    // A short description leaves the third slot alone, whatever an erased record left there.
    memory.record(1, "short head", "short", "stale tail");
    const QList<RepairRecord> records = walk(memory);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].what, QString::fromLatin1(head + "tail"));
    EXPECT_EQ(records[1].what, "short");
}

TEST(RepairTable, walkStopsAfterTheTablesCapacityAndFailsWithARead) {
    MemoryImage memory;
    for (int n = 0; n < 28; ++n)
        memory.record(n, "record " + QByteArray::number(n), QByteArray(32, 'w'));
    const QList<RepairRecord> records = walk(memory);
    ASSERT_EQ(records.size(), 27);
    // The last record has no third slot inside the table.
    EXPECT_EQ(records.last().what, QString(32, 'w'));
    EXPECT_FALSE(memory.reads.contains(0x0F00));

    // A table not read to its end is not known: its length decides where Add writes.
    MemoryImage failing;
    failing.record(0, "first", "what");
    failing.failAt = 0x0560;
    EXPECT_FALSE(walkRepairTable(failing.reader()).has_value());
}

TEST(RepairTable, recordWritesFillWholeSlotsInsideTheTable) {
    const auto slot = [](const QByteArray& text) { return text + QByteArray(32 - text.size(), '\0'); };
    const QString d32(32, 'a');
    const QString d33 = d32 + "b";
    EXPECT_EQ(repairRecordWrites(0, "when", "fix"),
              (QList<SlotWrite>{{0x0500, slot("when")}, {0x0520, slot("fix")}}));
    // A full first slot is followed by its continuation, also when there is none.
    EXPECT_EQ(repairRecordWrites(1, "when", d32),
              (QList<SlotWrite>{{0x0560, slot("when")}, {0x0580, d32.toLatin1()}, {0x05A0, slot("")}}));
    EXPECT_EQ(repairRecordWrites(2, "when", d33),
              (QList<SlotWrite>{{0x05C0, slot("when")}, {0x05E0, d32.toLatin1()}, {0x0600, slot("b")}}));
    // Record 26 starts at 0x0EC0: it holds one slot of description.
    EXPECT_EQ(repairRecordWrites(26, "when", d32),
              (QList<SlotWrite>{{0x0EC0, slot("when")}, {0x0EE0, d32.toLatin1()}}));
    EXPECT_EQ(whatMaxOfRecord(25), 64);
    EXPECT_EQ(whatMaxOfRecord(26), 32);
}

TEST(ReadSpan, asksAgainWhereAShortAnswerEnded) {
    QByteArray memory(0x200, '\0');
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<char>(i);
    QList<QList<int>> frames;
    int failAfter = -1;
    // A card that answers every read with 26 bytes, as the simulator does.
    const BlockReader card = [&](int count, int page, int offset) {
        frames.append({count, page, offset});
        if (failAfter >= 0 && frames.size() > failAfter) return ReadReply::failure();
        return ReadReply::of(memory.mid(page * 256 + offset, 26));
    };
    EXPECT_EQ(readSpan(card, 0x40, 30, 30), memory.mid(0x40, 30));
    EXPECT_EQ(frames, (QList<QList<int>>{{30, 0, 0x40}, {30, 0, 0x5A}}));

    frames.clear();
    EXPECT_EQ(readSpan(card, 0xF0, 20, 32), memory.mid(0xF0, 20));
    EXPECT_EQ(frames.size(), 1);

    frames.clear();
    failAfter = 1;
    EXPECT_FALSE(readSpan(card, 0x40, 30, 30).has_value());
}
