// The service record's layouts without a window: the running-time block, the identification texts, the
// repair table's walk by the table's stored rule, and its slots.

#include "service_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace service;

namespace service {
// Readable failures: a record as its two texts.
inline void PrintTo(const RepairRecord& r, std::ostream* os) {
    *os << '"' << r.whenWho.toStdString() << "\" | \"" << r.what.toStdString() << '"';
}
} // namespace service
using testsupport::bytes;

namespace {

// A card memory image that the walk reads from, counting its reads.
struct MemoryImage {
    QByteArray bytes = QByteArray(0x1000, '\0');
    QList<int> reads;
    int failAt = -1;   // a read at this address fails
    int answered = 32; // bytes the card answers a slot read with

    void put(int address, const QByteArray& data) { bytes.replace(address, data.size(), data); }
    void record(int n, const QByteArray& whenWho, const QByteArray& head, const QByteArray& tail = {}) {
        put(0x0500 + 96 * n, whenWho);
        put(0x0500 + 96 * n + 32, head);
        put(0x0500 + 96 * n + 64, tail);
    }
    SlotReader reader() {
        return [this](int address) -> cardlink::LinkTask<std::optional<QByteArray>> {
            reads << address;
            if (address == failAt) co_return std::nullopt;
            co_return bytes.mid(address, answered);
        };
    }
};

// A slot as Add writes it: the text, then zero bytes.
QByteArray slot(const QByteArray& text) {
    return text + QByteArray(32 - text.size(), '\0');
}

QList<RepairRecord> walk(MemoryImage& memory) {
    const std::optional<QList<RepairRecord>> records = walkRepairTable(memory.reader()).result();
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

TEST(RepairTable, walkEndsAtTheFirstWhenWhoThatTheStoredRuleDoesNotCount) {
    const struct {
        const char* name;
        QByteArray whenWho;
        bool listed;
    } cases[] = {
        {"zero bytes", QByteArray(32, '\0'), false},
        {"blanks", QByteArray(32, ' '), false},
        {"erased memory", QByteArray(32, '\xFF'), false},
        {"blanks, then zero bytes", QByteArray(5, ' ') + QByteArray(27, '\0'), false},
        {"control character first",
         "\x01"
         "2/2010 K.M.",
         false},
        {"control character fourth, after blanks", "   12/\t2010", false},
        {"code 29 third",
         "12\x1D"
         "2010",
         false},
        {"Latin letter first",
         "\xC5"
         "ngstr\xF6m 2012",
         false},
        {"code 128 fourth",
         "12/\x80"
         "2010",
         false},
        // Zero bytes follow a text shorter than four characters.
        {"two characters", "AB", false},
        {"codes 30 and 127 in the first four",
         "\x1E\x7F"
         "12/2010",
         true},
        {"Latin letter fifth", "Herr \xD6zt\xFCrk", true},
        {"blanks around the text", "    12/2010 K.M.    ", true},
        // Blanks, not zero bytes, behind a short text: the characters it has are judged.
        {"two characters between blanks", "  AB" + QByteArray(28, ' '), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage memory;
        memory.record(0, "first record", "what");
        memory.record(1, c.whenWho, "what");
        memory.record(2, "later record", "still there");
        EXPECT_EQ(whenWhoInUse(slot(c.whenWho)), c.listed);
        EXPECT_EQ(walk(memory).size(), c.listed ? 3 : 1);
    }
}

TEST(RepairTable, theDescriptionIsItsHeadWhenItStartsWithAListedCode) {
    const struct {
        const char* name;
        QByteArray head;
        QString what;
    } cases[] = {
        {"text", "Capacitor C14", "Capacitor C14"},
        {"blanks around it", "   Capacitor C14   ", "Capacitor C14"},
        {"a full slot", QByteArray(32, 'h'), QString(32, 'h')},
        {"control character first",
         "\x07"
         "Capacitor",
         ""},
        {"Latin letter first",
         "\xDC"
         "berhitzt",
         ""},
        {"Latin letter later", "L\xF6tstelle", QStringLiteral("L\u00F6tstelle")},
        {"zero bytes", QByteArray(32, '\0'), ""},
        {"erased memory", QByteArray(32, '\xFF'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage memory;
        memory.record(0, "when", c.head, "tail of the description");
        const QList<RepairRecord> records = walk(memory);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].what, c.what);
        // The continuation is not read, even behind a full head.
        EXPECT_FALSE(memory.reads.contains(0x0540));
    }
}

TEST(RepairTable, aShortAnswerGivesTheShorterText) {
    MemoryImage memory;
    memory.answered = 10;
    memory.record(0, "06/02/2010 A.B.", "Fibre connector replaced");
    memory.record(1, "11/23/2011 K.M.", "Capacitor C14");
    EXPECT_EQ(walk(memory), (QList<RepairRecord>{{"06/02/2010", "Fibre conn"}, {"11/23/2011", "Capacitor"}}));
    EXPECT_EQ(memory.reads, (QList<int>{0x0500, 0x0520, 0x0560, 0x0580, 0x05C0}));
}

TEST(RepairTable, walkStopsAfterTheTablesCapacityAndFailsWithARead) {
    MemoryImage memory;
    for (int n = 0; n < 28; ++n)
        memory.record(n, "record " + QByteArray::number(n), QByteArray(32, 'w'));
    const QList<RepairRecord> records = walk(memory);
    ASSERT_EQ(records.size(), 27);
    EXPECT_EQ(records.last().what, QString(32, 'w'));
    EXPECT_EQ(memory.reads.size(), 2 * 27);
    EXPECT_FALSE(memory.reads.contains(0x0F00));

    // A table not read to its end is not known: its length decides where Add writes.
    MemoryImage failing;
    failing.record(0, "first", "what");
    failing.failAt = 0x0560;
    EXPECT_FALSE(walkRepairTable(failing.reader()).result().has_value());
}

TEST(RepairTable, textsTypedForAddAreCheckedByTheRuleTheyAreReadBy) {
    const struct {
        QString whenWho;
        bool listed;
    } whenWhos[] = {
        {"12/2026 R.T.", true},
        {"  12/2026", true},
        {"ABCD", true},
        {"ABC", false},
        {"  AB", false},
        {QStringLiteral("\u00C4rger 2026"), false},
        {QStringLiteral("Herr \u00D6"), true},
    };
    for (const auto& c : whenWhos)
        EXPECT_EQ(whenWhoListed(c.whenWho), c.listed) << c.whenWho.toStdString();
    EXPECT_TRUE(whatShown("Capacitor C14"));
    EXPECT_TRUE(whatShown(" x"));
    EXPECT_FALSE(whatShown(QStringLiteral("\u00DCberhitzt")));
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
