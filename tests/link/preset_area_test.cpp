// The card memory's preset area: planning a loading from the database's rows, writing it into the
// simulated card with its read-backs and stamp, reading the stamp's version, and the page prompt.

#include "card_paced_clock.h"
#include "card_preset_area.h"
#include "card_simulator.h"
#include "device_link.h"
#include "module_state.h"
#include "presets_database.h"
#include "termios_transport.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include "counting_observer.h"

#include <QWidget>

#include <map>
#include <memory>

using namespace cardlink;
using cardsim::Fault;
using Event = RecordingClock::Event;
using Kind = RecordingClock::Kind;

namespace {

// P and T build pause and reply-timer events, given in milliseconds, to keep the expected
// schedules short.
Event P(int ms) {
    return {Kind::Pause, ms};
}
Event T(int ms) {
    return {Kind::ReplyTimer, ms};
}

// A tblDefPresetsQ row: name, rate, then the 30 record bytes; byte k (from 0) is seed + k, the last
// two the line count.
QVariantList presetRow(const QString& name, int rate, int lines, int seed = 1) {
    // Name and rate, then 28 seeded bytes, then the line count as low byte and high byte. For
    // example, 600 lines gives 88 and 2, since 2 × 256 + 88 = 600.
    QVariantList row{name, rate};
    for (int k = 0; k < 28; ++k)
        row << (seed + k) % 256;
    row << lines % 256 << lines / 256;
    return row;
}

// Takes column 2 onward, which are the 30 bytes a slot write should carry.
QByteArray recordOf(const QVariantList& row) {
    QByteArray r;
    for (int i = 2; i < row.size(); ++i)
        r.append(static_cast<char>(row.at(i).toInt()));
    return r;
}

// A database of rows by refresh rate, recording which rates were asked for.
struct FakeRows {
    // Rows handed out for each rate. A rate with no entry yields an empty row set.
    std::map<int, QList<QVariantList>> byRate;
    // Every rate passed to the source, in the order asked.
    QList<int> asked;
    // When not empty, every query fails with this text.
    QString error;

    // The returned function captures this, so the FakeRows must outlive every call to it. Each row
    // set has 32 columns: Name, Vertical, then c0 to c29.
    PresetRowsOfRate source() {
        return [this](int rate) -> presetsdb::Result<presetsdb::RowSet> {
            asked << rate;
            if (!error.isEmpty()) return presetsdb::Result<presetsdb::RowSet>::failure(error);
            presetsdb::RowSet set;
            set.columns << "Name"
                        << "Vertical";
            for (int i = 0; i < 30; ++i)
                set.columns << QString("c%1").arg(i);
            auto it = byRate.find(rate);
            if (it != byRate.end()) set.rows = it->second;
            return set;
        };
    }
};

} // namespace

// Rate 75 has no rows, yet it still takes a group's place. Groups start at 0x2000 plus 0x200 per
// listed rate, so the third rate, 85, starts at 0x2400. Within a group, 480 lines sits at +0, 600
// at +0x20, 768 at +0x60, 1024 at +0xC0 and 1200 at +0x100. Progress is 16 per group plus the
// preset's position in it, so the third group's first preset is 33.
TEST(PresetAreaPlan, eachPresetGoesToTheSlotOfItsLineCount) {
    FakeRows db;
    db.byRate[60] = {presetRow("640x480x60", 60, 480), presetRow("1024x768x60", 60, 768, 7),
                     presetRow("1280x1024x60", 60, 1024, 9)};
    db.byRate[85] = {presetRow("800x600x85", 85, 600, 3), presetRow("1600x1200x85", 85, 1200, 5)};
    const PresetAreaPlan plan = planPresetArea({"60", "75", "85"}, db.source());
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(db.asked, QList<int>({60, 75, 85}));

    const struct {
        int address;
        int progress;
        const char* name;
    } expected[] = {
        {0x2000, 1, "640x480x60"},  {0x2060, 2, "1024x768x60"},   {0x20C0, 3, "1280x1024x60"},
        {0x2420, 33, "800x600x85"}, {0x2500, 34, "1600x1200x85"},
    };
    ASSERT_EQ(plan.writes.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(plan.writes[i].address, expected[i].address);
        EXPECT_EQ(plan.writes[i].progress(), expected[i].progress);
        EXPECT_EQ(plan.writes[i].name, expected[i].name);
    }
    // The record written is exactly the row's 30 byte columns.
    EXPECT_EQ(plan.writes[1].record, recordOf(db.byRate[60][1]));
    EXPECT_EQ(plan.writes[1].record.size(), 30);
}

TEST(PresetAreaPlan, aDatabaseTheAreaCannotHoldIsRefusedWhole) {
    // The ordinal indexes the whole row. Index 2 is record byte 0, index 5 is record byte 3, and
    // index 31 is the line count's high byte.
    auto rowWith = [](int ordinal, QVariant value) {
        QVariantList row = presetRow("800x600x60", 60, 600);
        row[ordinal] = std::move(value);
        return row;
    };
    QVariantList shortRow = presetRow("800x600x60", 60, 600);
    shortRow.removeLast();
    const struct {
        const char* name;
        QList<QVariantList> rows;
        PresetPlanRefusal refusal;
        const char* detail;
    } cases[] = {
        {"same line count twice",
         {presetRow("a", 60, 600), presetRow("b", 60, 600)},
         PresetPlanRefusal::NotCompatible,
         ""},
        {"descending line counts",
         {presetRow("a", 60, 768), presetRow("b", 60, 600)},
         PresetPlanRefusal::NotCompatible,
         ""},
        {"line count 0 (not an empty slot past the nine)",
         {presetRow("a", 60, 0)},
         PresetPlanRefusal::NotCompatible,
         ""},
        {"line count outside the nine",
         {presetRow("a", 60, 600), presetRow("b", 60, 900)},
         PresetPlanRefusal::NotCompatible,
         ""},
        {"a column missing", {shortRow}, PresetPlanRefusal::NotCompatible, ""},
        {"value 256", {rowWith(5, 256)}, PresetPlanRefusal::BadValue, "800x600x60"},
        {"value -1", {rowWith(5, -1)}, PresetPlanRefusal::BadValue, "800x600x60"},
        {"fraction", {rowWith(5, 12.5)}, PresetPlanRefusal::BadValue, "800x600x60"},
        {"empty text", {rowWith(2, QString(""))}, PresetPlanRefusal::BadValue, "800x600x60"},
        {"null", {rowWith(31, QVariant())}, PresetPlanRefusal::BadValue, "800x600x60"},
    };
    // The rate-56 group is valid every time, yet one bad rate-60 group refuses the whole plan with
    // no writes. Layout problems give NotCompatible with an empty detail. A bad value gives
    // BadValue naming the preset it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRows db;
        db.byRate[56] = {presetRow("800x600x56", 56, 600)};
        db.byRate[60] = c.rows;
        const PresetAreaPlan plan = planPresetArea({"56", "60"}, db.source());
        EXPECT_EQ(plan.refusal, c.refusal);
        EXPECT_EQ(plan.detail, c.detail);
        EXPECT_TRUE(plan.writes.isEmpty());
    }

    FakeRows db;
    QStringList rates;
    // Seventeen rates, 50 to 66, are refused as too many groups before the database is asked
    // anything. Sixteen rates are accepted.
    for (int r = 50; r < 67; ++r)
        rates << QString::number(r);
    EXPECT_EQ(planPresetArea(rates, db.source()).refusal, PresetPlanRefusal::TooManyGroups);
    EXPECT_TRUE(db.asked.isEmpty());
    rates.removeLast();
    EXPECT_TRUE(planPresetArea(rates, db.source()).ok());

    // A failing query refuses the plan and passes the database's text on as the detail.
    db.error = "disk I/O error";
    const PresetAreaPlan failed = planPresetArea({"60"}, db.source());
    EXPECT_EQ(failed.refusal, PresetPlanRefusal::DatabaseError);
    EXPECT_EQ(failed.detail, "disk I/O error");
}

TEST(PresetAreaPlan, pagesOfTheDumpPrompt) {
    // The dump's start address: the typed number times 256; 16-bit signed addresses hold pages 0 to
    // 0x7C.
    const struct {
        const char* typed;
        std::optional<int> base;
    } cases[] = {
        {"&H20", 0x2000},
        {"&h3e", 0x3E00},
        {"&H3F", 0x3F00},
        {"&H7C", 0x7C00},
        {"124", 0x7C00},
        {"&H7D", std::nullopt},
        {"125", std::nullopt},
        {"&H0000000000000000020", 0x2000},
        {"&HFFFFFFFFFFFFFFFFFFFF", std::nullopt},
        {"32", 0x2000},
        {" 6 2 ", 0x3E00}, // blanks are skipped wherever they stand
        {"+5", 0x0500},
        {"2.5", 0x0280},
        {"12abc", 0x0C00}, // the number ends where the digits do
        {"0x20", 0},       // "0", then a letter
        {"abc", 0},        // no leading number: page 0
        {"&H", 0},
        {"&HG1", 0},
        {"-", 0},
        {"-1", std::nullopt},
        {"-0.001", 0},
        {"99999999999999999999999", std::nullopt},
    };
    // A fraction scales too: "2.5" becomes 2.5 × 256 = 640 = 0x280. "-0.001" comes to 0, while
    // "-1" is refused, as are pages past 0x7C and numbers too large in either base.
    for (const auto& c : cases)
        EXPECT_EQ(autoPresetBaseAddress(c.typed), c.base) << c.typed;
}

namespace {

// The card memory is filled with 0xA5, so only bytes a write reaches change. The clock is tied to
// the simulator through clock.card.
class PresetAreaCard : public ::testing::Test {
protected:
    void SetUp() override {
        resetState();
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        transport.setDevice(sim.devicePath());
        // A memory write ends when the card's input falls silent: its pause must be real enough.
        clock.pauseScale = 0.05;
        clock.timerScale = 0.25;
        clock.card = &sim;
        link = std::make_unique<DeviceLink>(transport, clock, &observer);
        sim.cardMemory().fill('\xA5');
    }

    // The FakeRows is local, which is enough because planPresetArea has finished using its source
    // by the time it returns.
    PresetAreaPlan planOf(const std::map<int, QList<QVariantList>>& rows, const QStringList& rates) {
        FakeRows db;
        db.byRate = rows;
        return planPresetArea(rates, db.source());
    }

    QByteArray memory(int address, int n) { return sim.cardMemory().mid(address, n); }

    // The loading and the version read, run as the main window's operation runs them.
    PresetAreaEnding written(const PresetAreaPlan& plan, const BeforePresetRecord& before) {
        return testsupport::resultOf(&window, [&] { return writePresetArea(*link, plan, before); });
    }
    std::optional<QString> version() {
        return testsupport::resultOf(&window, [&] { return readPresetDbVersion(*link); });
    }

    cardsim::CardSimulator sim;
    TermiosTransport transport;
    testsupport::CardPacedClock clock;
    CountingObserver observer;
    std::unique_ptr<DeviceLink> link;
    QWidget window;
};

} // namespace

TEST_F(PresetAreaCard, writesEveryRecordAndTheStampAndReadsThemBack) {
    // Rows a and b are rate 60 with 600 and 1024 lines, at 0x2020 and 0x20C0. Row c is the second
    // group's 768-line slot, at 0x2200 + 0x60 = 0x2260. Its progress is 16 + 1 = 17.
    const QVariantList a = presetRow("800x600x60", 60, 600, 10);
    const QVariantList b = presetRow("1280x1024x60", 60, 1024, 40);
    const QVariantList c = presetRow("1024x768x75", 75, 768, 70);
    const PresetAreaPlan plan = planOf({{60, {a, b}}, {75, {c}}}, {"60", "75"});
    ASSERT_TRUE(plan.ok());
    const QByteArray before = sim.cardMemory();
    QList<int> progress;
    const PresetAreaEnding ending = written(plan, [&](const PresetSlotWrite& w) {
        progress << w.progress();
        return true;
    });
    EXPECT_EQ(ending, PresetAreaEnding::Loaded);
    EXPECT_EQ(progress, QList<int>({1, 2, 17}));

    // Exactly the three records and the stamp changed; the slots' last two bytes are left alone.
    QByteArray expected = before;
    expected.replace(0x2020, 30, recordOf(a));
    expected.replace(0x20C0, 30, recordOf(b));
    expected.replace(0x2260, 30, recordOf(c));
    // The stamp is 24 bytes at 0x18E0 and is written after every record.
    expected.replace(0x18E0, 24, "UVersion 2.06 01/23/2009");
    EXPECT_EQ(sim.cardMemory(), expected);

    // Each record: written, then read back from its start and from its 17th byte.
    QStringList frames;
    // Each frame is summarised as its four-letter command and the address in bytes 6 and 7, high
    // byte first, in hex. For example, 0x20 and 0x20 become "2020".
    for (const cardsim::FrameRecord& f : sim.frames())
        frames << QString("%1 %2")
                      .arg(QString::fromLatin1(f.bytes.left(4)))
                      .arg((static_cast<quint8>(f.bytes.at(6)) << 8) | static_cast<quint8>(f.bytes.at(7)), 4,
                           16);
    // The second read of each record starts 0x10 further on. The stamp gets a single read.
    EXPECT_EQ(frames,
              QStringList({"WRDB 2020", "RDDB 2020", "RDDB 2030", "WRDB 20c0", "RDDB 20c0", "RDDB 20d0",
                           "WRDB 2260", "RDDB 2260", "RDDB 2270", "WRDB 18e0", "RDDB 18e0"}));
    // A write is the command, the bytes 166 and 66, the address, then the 30 record bytes. Its
    // read-back has the same header and no data.
    EXPECT_EQ(sim.frames().first().bytes,
              QByteArray("WRDB") + testsupport::bytes({166, 66, 0x20, 0x20}) + recordOf(a));
    EXPECT_EQ(sim.frames().at(1).bytes, QByteArray("RDDB") + testsupport::bytes({166, 66, 0x20, 0x20}));

    // One record's schedule: 1 ms, the write, 1 ms, two reads.
    const QList<Event> read{P(20), P(20), T(1200), P(50)};
    const QList<Event> record = QList<Event>{P(1), P(10), P(1000), P(1)} + read + read;
    const QList<Event> stamp = QList<Event>{P(10), P(1000)} + read;
    EXPECT_EQ(clock.events(), record + record + record + stamp);
    EXPECT_EQ(observer.failures, 0);
}

TEST_F(PresetAreaCard, aRecordThatDoesNotReadBackEndsTheLoadingWithoutAStamp) {
    const QVariantList a = presetRow("800x600x60", 60, 600, 10);
    const QVariantList b = presetRow("1024x768x60", 60, 768, 40);
    const PresetAreaPlan plan = planOf({{60, {a, b}}}, {"60"});
    // Every case writes only the 600-line record at 0x2020 before it fails. The 768-line slot at
    // 0x2060 and the stamp must stay untouched.
    const struct {
        const char* name;
        int readToSpoil; // the read-back (from 1) the card spoils
        int spoiledByte; // record byte (from 0) spoiled before that read, or -1: the read is not answered
        // Frames seen: the write plus the read-backs up to and including the spoiled one.
        int frames;
    } cases[] = {
        {"first byte", 1, 0, 2},
        {"byte 20 (past the first sixteen)", 2, 19, 3},
        {"last byte", 2, 29, 3},
        {"second read not answered", 2, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Memory and frames are reset, so each case starts from an untouched card.
        sim.cardMemory().fill('\xA5');
        sim.clearFrames();
        int reads = 0;
        auto spoil = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived,
                                      [&](const cardsim::FrameRecord& f) {
                                          // Counts only read frames. The spoiling happens once the
                                          // chosen read-back has been received, either by
                                          // silencing the reply or by zeroing one stored record
                                          // byte. Bytes 19 and 29 lie past the first 16, so only
                                          // the second read can see them.
                                          if (!f.bytes.startsWith("RDDB") || ++reads != c.readToSpoil) return;
                                          if (c.spoiledByte < 0)
                                              sim.setFault(Fault::Silence, 0, 1);
                                          else
                                              sim.cardMemory()[0x2020 + c.spoiledByte] = '\x00';
                                      });
        EXPECT_EQ(written(plan, {}), PresetAreaEnding::NotWritten);
        // Disconnecting keeps this case's spoiling out of the next one.
        QObject::disconnect(spoil);
        EXPECT_EQ(sim.frames().size(), c.frames);
        EXPECT_EQ(memory(0x2060, 30), QByteArray(30, '\xA5'));
        EXPECT_EQ(memory(0x18E0, 24), QByteArray(24, '\xA5'));
    }
    // A failed read-back ends the loading as NotWritten without the observer counting any failure.
    EXPECT_EQ(observer.failures, 0);
}

TEST_F(PresetAreaCard, stoppingBeforeARecordWritesNothingMore) {
    const PresetAreaPlan plan = planOf({{60, {presetRow("a", 60, 480), presetRow("b", 60, 600)}}}, {"60"});
    int calls = 0;
    // The callback allows the first record and refuses the second. That leaves the first write and
    // its two read-backs, three frames, and the ending is Stopped.
    EXPECT_EQ(written(plan, [&](const PresetSlotWrite&) { return ++calls < 2; }), PresetAreaEnding::Stopped);
    EXPECT_EQ(sim.frames().size(), 3);
}

TEST_F(PresetAreaCard, theVersionIsReadFromTheStampOrNotAtAll) {
    sim.cardMemory().replace(0x18E0, 24, "UVersion 2.06 01/23/2009");
    // The version is the six characters after "UVersion" in the stamp, read in one read at 0x18E0.
    EXPECT_EQ(version(), std::optional<QString>(" 2.06 "));
    EXPECT_EQ(sim.frames().last().bytes, QByteArray("RDDB") + testsupport::bytes({166, 66, 0x18, 0xE0}));

    // A silent card gives no version.
    sim.setFault(Fault::Silence, 0, 1);
    EXPECT_EQ(version(), std::nullopt);
    // With the short-reply fault at 6 + 13 no version comes back. At 6 + 14 the full version still
    // does.
    sim.setFault(Fault::Short, 6 + 13, 1);
    EXPECT_EQ(version(), std::nullopt);
    sim.setFault(Fault::Short, 6 + 14, 1);
    EXPECT_EQ(version(), std::optional<QString>(" 2.06 "));
}
