// A preset row as the database gives it (any column names, any value of any type a SQLite field can
// hold), as the windows read it: by ordinal and by name, the register values, the two load blocks a
// preset load sends, the record a preset-area loading writes, and the sort key and refresh rate of
// its name. Blocks and records hold exactly the row's values, and only when each is a byte.

#include "card_preset_area.h"
#include "fuzz_support.h"
#include "preset_load.h"
#include "preset_row.h"
#include "presets_database.h"
#include "value_conversions.h"

#include <QStringList>
#include <QVariant>

#include <cmath>

namespace {

using presetsdb::PresetRow;

QStringList defaultColumns() {
    QStringList columns{QStringLiteral("NN"), QStringLiteral("Name"), QStringLiteral("NameSort"),
                        QStringLiteral("Vertical")};
    for (int ordinal = presetsdb::kFirstRegisterOrdinal; ordinal <= presetsdb::kLastRegisterOrdinal;
         ++ordinal)
        columns << presetsdb::registerColumn(ordinal);
    columns << QStringLiteral("Description") << QStringLiteral("Mark");
    return columns;
}

// Kinds of value: 0 Null, 1 integer, 2 real, 3 text, 4 blob.
void writeValue(fuzz::Writer& w, int kind, const QByteArray& bytes) {
    w.byte(kind).chunk(bytes);
}

QList<QByteArray> seeds() {
    QList<QByteArray> list;
    const QStringList columns = defaultColumns();
    // Variant 4: a refresh rate beyond any integer type (rounding it was once undefined).
    for (int variant = 0; variant < 5; ++variant) {
        fuzz::Writer w;
        w.byte(static_cast<int>(columns.size()));
        for (int i = 0; i < columns.size(); ++i) {
            w.byte(i).text(columns[i]);
            if (i == 0)
                writeValue(w, 1, "17");
            else if (i == 1)
                writeValue(w, 3,
                           variant == 3   ? "800 X 600 X 75.5"
                           : variant == 4 ? "800x600x9661722400585504084"
                                          : "1024x768x60");
            else if (i == columns.size() - 1)
                writeValue(w, variant == 2 ? 3 : 0, "x");
            else if (variant == 1 && i == 12)
                writeValue(w, 1, "256");
            else if (variant == 2 && i == 20)
                writeValue(w, 2, "12.5");
            else
                writeValue(w, i % 2 ? 1 : 3, QByteArray::number(i * 7 % 256));
        }
        w.byte(2).text(QStringLiteral("60")).text(QStringLiteral("75"));
        list << w.bytes();
    }
    // A row of the preset-area query: NN, Name and the 30 record bytes, its line count 600.
    fuzz::Writer w;
    w.byte(32);
    for (int i = 0; i < 32; ++i) {
        w.byte(255).text(i == 0 ? QStringLiteral("NN") : QStringLiteral("c%1").arg(i));
        if (i == 1)
            writeValue(w, 3, "800x600x60");
        else
            writeValue(w, 1, QByteArray::number(i == 30 ? 0x58 : i == 31 ? 2 : i * 5));
    }
    w.byte(3).text(QStringLiteral("60")).text(QStringLiteral(" 75 ")).text(QStringLiteral("1e30"));
    list << w.bytes();
    return list;
}

QVariant readValue(fuzz::Reader& in) {
    const int kind = in.byte() % 5;
    const QByteArray bytes = in.chunk();
    switch (kind) {
    case 0:
        return {};
    case 1:
        return QVariant::fromValue<qlonglong>(bytes.toLongLong());
    case 2:
        return bytes.toDouble();
    case 3:
        return QString::fromUtf8(bytes);
    default:
        return bytes;
    }
}

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QStringList known = defaultColumns();
    QStringList columns;
    QVariantList values;
    for (int n = in.byte() % 48; n > 0 && !in.atEnd(); --n) {
        const int pick = in.byte();
        const QString text = in.text();
        columns << (pick < known.size() ? known[pick] : text);
        values << readValue(in);
    }
    const PresetRow row(columns, values);

    FUZZ_CHECK(row.columnCount() == values.size());
    FUZZ_CHECK(row.field(-1).isNull() && row.field(static_cast<int>(values.size())).isNull());
    row.nn();
    row.name();
    row.nameSort();
    row.vertical();
    row.description();
    FUZZ_CHECK(row.isMarked() == (!row.mark().isNull() && !row.mark().toString().isEmpty()));
    for (int ordinal = 0; ordinal <= presetsdb::kLastRegisterOrdinal + 1; ++ordinal) {
        const auto value = row.registerValue(ordinal);
        if (ordinal < presetsdb::kFirstRegisterOrdinal || ordinal > presetsdb::kLastRegisterOrdinal)
            FUZZ_CHECK(!value.has_value());
        else {
            // A whole number from 0 to 255, from a field that holds one; a stored integer in that range
            // is always taken as it is.
            const QVariant field = row.field(ordinal);
            if (value) FUZZ_CHECK(!field.isNull() && *value >= 0 && *value <= 255);
            if (field.typeId() == QMetaType::LongLong && field.toLongLong() >= 0 && field.toLongLong() <= 255)
                FUZZ_CHECK(value == field.toLongLong());
        }
    }

    const presets::LoadBlocksOfRow blocks = presets::loadBlocksOf(row);
    FUZZ_CHECK(blocks.blocks.has_value() == blocks.badColumn.isEmpty());
    if (blocks.blocks) {
        FUZZ_CHECK(blocks.blocks->digitiser.size() == 23);   // registers 01H-17H
        FUZZ_CHECK(blocks.blocks->transmitter.size() == 11); // 08h, 09h, 0Ah, 32h-39h
        const QByteArray all = blocks.blocks->digitiser + blocks.blocks->transmitter;
        for (int i = 0; i < all.size(); ++i) {
            const auto value = row.registerValue(presetsdb::kFirstRegisterOrdinal + i);
            FUZZ_CHECK(value && *value == static_cast<quint8>(all[i]));
        }
    } else {
        bool named = false;
        for (int ordinal = presetsdb::kFirstRegisterOrdinal; ordinal <= presetsdb::kLastRegisterOrdinal;
             ++ordinal)
            named = named || presetsdb::registerColumn(ordinal) == blocks.badColumn;
        FUZZ_CHECK(named);
    }

    // The same values as a row of the preset-area query: the record from ordinal 2 on.
    const auto record = cardlink::presetRecordOfRow(values);
    if (record) {
        FUZZ_CHECK(values.size() == 32 && record->size() == cardlink::presetarea::kRecordLength);
        for (int i = 0; i < record->size(); ++i) {
            const QVariant& v = values[cardlink::presetarea::kFirstRecordOrdinal + i];
            FUZZ_CHECK(v.toDouble() == static_cast<quint8>(record->at(i)));
        }
    }

    // A preset-area loading planned from refresh-rate texts, each group given this row.
    QStringList rates;
    for (int n = in.byte() % 20; n > 0; --n)
        rates << in.text();
    const cardlink::PresetAreaPlan plan = cardlink::planPresetArea(rates, [&](int) {
        return presetsdb::Result<presetsdb::RowSet>(presetsdb::RowSet{columns, {values}});
    });
    if (plan.ok()) {
        FUZZ_CHECK(plan.writes.size() <= rates.size());
        for (const cardlink::PresetSlotWrite& w : plan.writes) {
            FUZZ_CHECK(w.record.size() == cardlink::presetarea::kRecordLength);
            FUZZ_CHECK(w.group >= 0 && w.group < cardlink::presetarea::kMaxGroups);
            FUZZ_CHECK(w.slot >= 0 &&
                       w.slot < static_cast<int>(cardlink::presetarea::kSlotLineCounts.size()));
            FUZZ_CHECK(w.address == cardlink::presetSlotAddress(w.group, w.slot));
        }
    } else {
        FUZZ_CHECK(plan.writes.isEmpty());
    }

    const QString name = row.name();
    const QString sortKey = cardlink::FormatResolution(name);
    FUZZ_CHECK(sortKey.size() <= 2 * name.size() + 12);
    cardlink::ParseVertical(name);
    return 0;
}
