// The service record at the start of the card memory as the card memory window reads it: the running
// time, the five identification texts and the walk over the repair table by its stored rule, each field
// read once from a card that may answer short, long or not at all. The walk reads only the table's
// slots and lists what its rule keeps, and every text written back reads as the same text.

#include "fuzz_support.h"
#include "service_record.h"

namespace {

using namespace service;

constexpr int kMemoryBytes = kRepairTableEnd;

QByteArray memoryWith(const QList<RepairRecord>& records) {
    QByteArray memory(kMemoryBytes, '\xFF');
    memory.replace(0, 7, QByteArray("\x00\x10\x02\x00\x5A\x03\x00", 7));
    memory.replace(kIdTextFields[0].address, kIdTextFieldBytes,
                   encodeIdText(kIdTextFields[0], QStringLiteral("TRV-1000")));
    memory.replace(kIdTextFields[1].address, kIdTextFieldBytes,
                   encodeIdText(kIdTextFields[1], QStringLiteral("0042")));
    for (int n = 0; n < records.size(); ++n)
        for (const SlotWrite& w : repairRecordWrites(n, records[n].whenWho, records[n].what))
            memory.replace(w.address, static_cast<int>(w.data.size()), w.data);
    return memory;
}

QList<QByteArray> seeds() {
    QList<QByteArray> list;
    const QString longWhat = QStringLiteral("Replaced the laser driver and the fibre connector, tested 24 h");
    list << fuzz::Writer().chunk(memoryWith({})).bytes();
    list << fuzz::Writer()
                .chunk(memoryWith({{QStringLiteral("2024-03-01 JS"), QStringLiteral("Fan")},
                                   {QStringLiteral("2024-05-02 AB"), longWhat}}))
                .bytes();
    QList<RepairRecord> full;
    for (int n = 0; n < kRepairRecordCapacity; ++n)
        full << RepairRecord{QStringLiteral("day %1").arg(n), longWhat};
    list << fuzz::Writer().chunk(memoryWith(full)).bytes();
    // The same card answering in pieces, and failing part way.
    list << fuzz::Writer().chunk(memoryWith(full)).raw(QByteArray("\x05\x10\x1E\x01\x20\x03", 6)).bytes();
    list
        << fuzz::Writer().chunk(memoryWith(full)).raw(QByteArray(40, '\x20') + QByteArray(1, '\xFF')).bytes();
    list << fuzz::Writer().chunk(QByteArray(kMemoryBytes, '\0')).bytes();
    return list;
}

// A card memory that answers each read with the next length of the script (0xFF: a failed read),
// then, once the script has run out, with as many bytes as asked for.
class Card {
public:
    Card(QByteArray memory, QByteArray script) : m_memory(std::move(memory)), m_script(std::move(script)) {
        m_memory.append(QByteArray(qMax<qsizetype>(0, kMemoryBytes + 256 - m_memory.size()), '\xFF'));
    }
    std::optional<QByteArray> read(int address, int count) {
        FUZZ_CHECK(address >= 0 && address + count <= kMemoryBytes);
        int length = count;
        if (m_at < m_script.size()) {
            const int b = static_cast<quint8>(m_script.at(m_at++));
            if (b == 0xFF) return std::nullopt;
            length = b;
        }
        return m_memory.mid(address, length);
    }

private:
    QByteArray m_memory;
    QByteArray m_script;
    qsizetype m_at = 0;
};

} // namespace

FUZZ_INITIALISE(Core, seeds())

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QByteArray memory = in.chunk();
    Card card(memory, in.rest());

    if (const auto block = card.read(kRunningTimeAddress, kTextCount)) {
        const auto time = decodeRunningTime(*block);
        FUZZ_CHECK(time.has_value() == (block->size() >= kRunningTimeBytesUsed));
        if (time) {
            FUZZ_CHECK(time->runningDays < (1u << 24) && time->overTemperatureDays <= 0xFFFF);
            const int celsius = time->maxTemperatureCelsius();
            FUZZ_CHECK(celsius >= -26 && celsius <= 128);
        }
    }

    for (const IdTextField& field : kIdTextFields) {
        const auto bytes = card.read(field.address, kTextCount);
        if (!bytes) continue;
        const QString text = decodeIdText(field, *bytes);
        FUZZ_CHECK(text.size() <= field.shownLength && !text.contains(QChar(0)));
        const QByteArray stored = encodeIdText(field, text);
        FUZZ_CHECK(stored.size() == kIdTextFieldBytes);
        FUZZ_CHECK(decodeIdText(field, stored) == text);
    }

    const auto records = walkRepairTable([&](int address) -> cardlink::LinkTask<std::optional<QByteArray>> {
        FUZZ_CHECK(address >= kRepairTableStart && address + kSlotBytes <= kRepairTableEnd);
        const auto slot = card.read(address, kSlotCount);
        // A slot's text, of an answer however long, is written back as the same text.
        if (slot) {
            const QString text = slotText(slot->left(kSlotBytes));
            FUZZ_CHECK(slotText(encodeSlot(text)) == text);
        }
        co_return slot;
    }).result();
    if (records) {
        FUZZ_CHECK(records->size() <= kRepairRecordCapacity);
        for (int n = 0; n < records->size(); ++n) {
            const RepairRecord& r = records->at(n);
            FUZZ_CHECK(!r.whenWho.isEmpty() && r.whenWho.size() <= kWhenWhoMax);
            FUZZ_CHECK(r.what.size() <= whatMaxOfRecord(n));
            FUZZ_CHECK(!r.whenWho.contains(QChar(0)) && !r.what.contains(QChar(0)));
            for (const SlotWrite& w : repairRecordWrites(n, r.whenWho, r.what))
                FUZZ_CHECK(w.data.size() == kSlotBytes && w.address + kSlotBytes <= kRepairTableEnd);
        }
    }
    return 0;
}
