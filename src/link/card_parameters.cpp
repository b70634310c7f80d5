/*
 * Decodes the parameter block's fields. Each accessor reads its bytes through byte(), which gives
 * nothing for a number outside 1 to the block's size. map passes that absence on, or applies the
 * field's scaling. Two-byte fields join a high and a low byte through word().
 */
#include "card_parameters.h"

#include "value_conversions.h"

namespace cardlink {

std::optional<int> CardParameterBlock::byte(int n) const {
    if (!has(n)) return std::nullopt;
    // n counts from 1, hence n - 1. The quint8 cast keeps a stored byte of 200 from turning
    // negative.
    return static_cast<quint8>(m_bytes[n - 1]);
}

std::optional<int> CardParameterBlock::word(int highByte) const {
    const auto hi = byte(highByte);
    const auto lo = byte(highByte + 1);
    if (!hi || !lo) return std::nullopt;
    // High byte first: 0x01 and 0x2C give 300.
    return *hi * 256 + *lo;
}

namespace {
template <typename T, typename F> std::optional<T> map(const std::optional<int>& v, F f) {
    if (!v) return std::nullopt;
    return f(*v);
}
} // namespace

std::optional<double> CardParameterBlock::temperatureCelsius() const {
    // Raw 42 gives 0 °C and raw 67 gives 26 °C.
    return map<double>(byte(1), [](int raw) { return (raw - 42) * 1.04; });
}
std::optional<double> CardParameterBlock::supply33Volts() const {
    return map<double>(byte(3), [](int raw) { return raw / 60.0; });
}
std::optional<double> CardParameterBlock::supply50Volts() const {
    return map<double>(byte(4), [](int raw) { return raw / 40.0; });
}
std::optional<double> CardParameterBlock::supply33AnalogVolts() const {
    return map<double>(byte(5), [](int raw) { return raw / 60.0; });
}

std::optional<bool> CardParameterBlock::rgbInput() const {
    return map<bool>(byte(9), [](int b) { return (b & 0x80) != 0; });
}
std::optional<bool> CardParameterBlock::shvSync() const {
    return map<bool>(byte(9), [](int b) { return (b & 0x40) != 0; });
}
std::optional<bool> CardParameterBlock::oneFibre() const {
    return map<bool>(byte(9), [](int b) { return (b & 0x04) != 0; });
}

std::optional<bool> CardParameterBlock::lever(int k) const {
    // Lever 1 is bit 8 - 1 = 7 of byte 9. Lever 9 is bit 16 - 9 = 7 of byte 10, and lever 10 bit
    // 6. Any other k gives nothing.
    if (k >= 1 && k <= 8) return map<bool>(byte(9), [k](int b) { return (b >> (8 - k) & 1) != 0; });
    if (k == 9 || k == 10) return map<bool>(byte(10), [k](int b) { return (b >> (16 - k) & 1) != 0; });
    return std::nullopt;
}

std::optional<int> CardParameterBlock::ledState(int k) const {
    // LED 1 shifts by 4 and LED 3 by 0. LEDs 4 to 7 take bits 7 down to 4 of byte 11.
    if (k >= 1 && k <= 3) return map<int>(byte(10), [k](int b) { return b >> (6 - 2 * k) & 3; });
    if (k >= 4 && k <= 7) return map<int>(byte(11), [k](int b) { return b >> (11 - k) & 1; });
    return std::nullopt;
}

std::optional<int> CardParameterBlock::vPeriodCount() const { return word(15); }
std::optional<int> CardParameterBlock::hPeriodCount() const { return word(17); }
std::optional<int> CardParameterBlock::cardWord() const { return word(21); }
std::optional<bool> CardParameterBlock::isReceiver() const {
    return map<bool>(cardWord(), [](int w) { return (w & 1) != 0; });
}

QString CardParameterBlock::firmwareVersionText() const {
    const auto major = firmwareMajor();
    const auto minor = firmwareMinor();
    if (!major || !minor) return {};
    return StrNumber(qint64{*major}) + QLatin1Char('.') + QString::number(*minor);
}

} // namespace cardlink
