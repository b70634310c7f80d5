// The service record at the start of the card memory as the card memory window reads it: the running
// time, the five identification texts and the walk over the repair table, every read going through
// readSpan against a card that may answer short, long or not at all. What is read stays within its
// field, a read either brings the whole length asked for or nothing, and every text written back
// reads as the same text.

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
    cardlink::ReadReply read(int count, int page, int offset) {
        FUZZ_CHECK(page >= 0 && page < 256 && offset >= 0 && offset < 256);
        int length = count;
        if (m_at < m_script.size()) {
            const int b = static_cast<quint8>(m_script.at(m_at++));
            if (b == 0xFF) return cardlink::ReadReply::failure();
            length = b;
        }
        return cardlink::ReadReply::of(m_memory.mid(page * 256 + offset, length));
    }

private:
    QByteArray m_memory;
    QByteArray m_script;
    qsizetype m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initialise(argc, argv, fuzz::App::Core, seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const QByteArray memory = in.chunk();
    Card card(memory, in.rest());
    const BlockReader blocks = [&card](int count, int page, int offset) {
        return card.read(count, page, offset);
    };
    auto readMemory = [&blocks](int address, int length, int count) {
        const std::optional<QByteArray> bytes = readSpan(blocks, address, length, count);
        if (bytes) FUZZ_CHECK(bytes->size() == length);
        return bytes;
    };

    if (const auto block = readMemory(kRunningTimeAddress, kRunningTimeBytesUsed, kTextCount)) {
        const auto time = decodeRunningTime(*block);
        FUZZ_CHECK(time.has_value());
        FUZZ_CHECK(time->runningDays < (1u << 24) && time->overTemperatureDays <= 0xFFFF);
        const int celsius = time->maxTemperatureCelsius();
        FUZZ_CHECK(celsius >= -26 && celsius <= 128);
    }
    FUZZ_CHECK(!decodeRunningTime(memory.left(kRunningTimeBytesUsed - 1)).has_value());

    for (const IdTextField& field : kIdTextFields) {
        const auto bytes = readMemory(field.address, field.shownLength, kTextCount);
        if (!bytes) continue;
        const QString text = decodeIdText(field, *bytes);
        FUZZ_CHECK(text.size() <= field.shownLength && !text.contains(QChar(0)));
        const QByteArray stored = encodeIdText(field, text);
        FUZZ_CHECK(stored.size() == kIdTextFieldBytes);
        FUZZ_CHECK(decodeIdText(field, stored) == text);
    }

    const auto records = walkRepairTable([&](int address, int length) {
        FUZZ_CHECK(address >= kRepairTableStart && address + length <= kRepairTableEnd);
        const auto slot = readMemory(address, length, kSlotCount);
        if (slot) FUZZ_CHECK(slotText(encodeSlot(slotText(*slot))) == slotText(*slot));
        return slot;
    });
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
