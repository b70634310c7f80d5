#pragma once

// The card's parameter block: the 26 data bytes of the "PARR" reply. Every field access checks that
// the block is long enough for it, so a short reply (or the transmitter register bytes that a sync
// display leaves in the same variable) never yields a field that is not there.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardlink {

class CardParameterBlock {
public:
    static constexpr int kSize = 26;
    // Lengths the readers require before they use the block.
    static constexpr int kLookupLength = 18;   // resolution lookup: bytes 15 to 18
    static constexpr int kIdentityLength = 24; // card look and firmware: bytes 9, 21 to 24

    explicit CardParameterBlock(QByteArray bytes = {}) : m_bytes(std::move(bytes)) {}

    const QByteArray& bytes() const { return m_bytes; }
    int size() const { return m_bytes.size(); }
    bool has(int byteNumber) const { return byteNumber >= 1 && byteNumber <= m_bytes.size(); }

    // Byte n, numbered from 1 as the card documents it.
    std::optional<int> byte(int n) const;

    std::optional<int> temperatureRaw() const { return byte(1); }
    std::optional<double> temperatureCelsius() const;  // (raw - 42) x 1.04
    std::optional<double> supply33Volts() const;       // byte 3 / 60
    std::optional<double> supply50Volts() const;       // byte 4 / 40
    std::optional<double> supply33AnalogVolts() const; // byte 5 / 60

    std::optional<int> modeByte() const { return byte(9); }
    std::optional<bool> rgbInput() const;  // byte 9 bit 7 (clear: DVI mode)
    std::optional<bool> shvSync() const;   // byte 9 bit 6 (clear: sync on green)
    std::optional<bool> oneFibre() const;  // byte 9 bit 2 (clear: two fibres)
    // DIP-switch lever 1 to 10: levers 1 to 8 are bits 7 to 0 of byte 9, levers 9 and 10 bits 7, 6 of byte 10.
    std::optional<bool> lever(int k) const;
    // LED 1 to 3: two-bit states from byte 10 (bits 5-4, 3-2, 1-0); LED 4 to 7: one bit each, byte 11 bits 7 to 4.
    std::optional<int> ledState(int k) const;

    std::optional<int> vPeriodCount() const; // bytes 15 (high), 16 (low)
    std::optional<int> hPeriodCount() const; // bytes 17 (high), 18 (low)
    std::optional<int> cardWord() const;     // bytes 21 (high), 22 (low), 0 to 65535
    std::optional<bool> isReceiver() const;  // card word bit 0
    std::optional<int> firmwareMajor() const { return byte(23); }
    std::optional<int> firmwareMinor() const { return byte(24); }

    // The firmware version as the main window shows it: major with the leading-blank rule, ".",
    // minor in plain digits (bytes 2 and 7 give " 2.7"). Empty when the block is too short.
    QString firmwareVersionText() const;

private:
    std::optional<int> word(int highByte) const;
    QByteArray m_bytes;
};

} // namespace cardlink
