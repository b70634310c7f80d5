#include "card_contents.h"

#include "vesa_modes.h"

#include <numeric>

namespace cardsim {

namespace {

// The video mode the card is set up for after power-up.
constexpr char kPowerUpMode[] = "1280x1024x60";

// Firmware major numbers from this one on drive the laser with the 13-byte stream, older ones with 8 bytes.
constexpr int kFirstStreamLaserFirmware = 10;

cardlink::VesaMode powerUpMode() {
    return *cardlink::findVesaMode(kPowerUpMode);
}

char byte(int value) {
    return static_cast<char>(static_cast<std::uint8_t>(value));
}

// The digitiser's VCO range (register 03H bits 7-6) for a pixel clock.
int vcoRange(int pixelClockKHz) {
    if (pixelClockKHz < 41000) return 0;
    if (pixelClockKHz < 82000) return 1;
    if (pixelClockKHz < 150000) return 2;
    return 3;
}

// An 18-byte detailed timing descriptor of a mode on a monitor of the given size in millimetres.
QByteArray detailedTiming(const cardlink::VesaMode& m, int widthMm, int heightMm) {
    const int clock = m.pixelClockKHz / 10; // units of 10 kHz
    const int hBlank = m.hTotal() - m.width;
    const int vBlank = m.vTotal() - m.height;
    QByteArray d;
    d += byte(clock & 0xFF);
    d += byte(clock >> 8);
    d += byte(m.width & 0xFF);
    d += byte(hBlank & 0xFF);
    d += byte(((m.width >> 8) << 4) | (hBlank >> 8));
    d += byte(m.height & 0xFF);
    d += byte(vBlank & 0xFF);
    d += byte(((m.height >> 8) << 4) | (vBlank >> 8));
    d += byte(m.hFront & 0xFF);
    d += byte(m.hSync & 0xFF);
    d += byte(((m.vFront & 0x0F) << 4) | (m.vSync & 0x0F));
    d += byte(((m.hFront >> 8) & 3) << 6 | ((m.hSync >> 8) & 3) << 4 | ((m.vFront >> 4) & 3) << 2 |
              ((m.vSync >> 4) & 3));
    d += byte(widthMm & 0xFF);
    d += byte(heightMm & 0xFF);
    d += byte(((widthMm >> 8) << 4) | (heightMm >> 8));
    d += byte(0); // no borders
    d += byte(0);
    d += byte(0x18 | (m.vSyncPositive ? 0x04 : 0) | (m.hSyncPositive ? 0x02 : 0)); // digital separate sync
    return d;
}

// A display descriptor with a text of up to 13 characters, ended by a line feed and padded with blanks.
QByteArray textDescriptor(std::uint8_t tag, const QByteArray& text) {
    QByteArray d("\0\0\0", 3);
    d += byte(tag);
    d += byte(0);
    QByteArray t = text.left(13);
    if (t.size() < 13) t += '\n';
    t = t.leftJustified(13, ' ');
    return d + t;
}

} // namespace

int laserBlockLength(int firmwareMajor) {
    return firmwareMajor < kFirstStreamLaserFirmware ? 8 : 13;
}

std::uint8_t digitiserReadOnlyBits(int reg) {
    switch (reg) {
    case 0x00: // chip revision
    case 0x14: // sync detection status
    case 0x18: // test registers
    case 0x19:
        return 0xFF;
    default:
        return 0x00;
    }
}

std::uint8_t transmitterReadOnlyBits(int reg) {
    if (reg <= 0x07) return 0xFF;                // vendor, device and revision identification
    if (reg == 0x08) return 0x80;                // reserved bit 7
    if (reg == 0x09) return 0x80 | 0x04 | 0x02;  // VLOW, RSEN, HTPLG
    if (reg == 0x0B) return 0xFF;                // configuration straps
    if (reg >= 0x3A && reg <= 0x3D) return 0xFF; // measured resolution
    return 0x00;
}

void storeRegister(QByteArray& registers, int reg, std::uint8_t value, std::uint8_t (*readOnlyBits)(int)) {
    if (reg < 0 || reg >= registers.size()) return;
    const std::uint8_t kept = readOnlyBits ? readOnlyBits(reg) : 0;
    const auto old = static_cast<std::uint8_t>(registers[reg]);
    registers[reg] = byte((old & kept) | (value & ~kept));
}

QByteArray powerUpDigitiserRegisters() {
    const cardlink::VesaMode m = powerUpMode();
    const int pllDivisor = m.hTotal() - 1;
    QByteArray r(kDigitiserRegisterCount, '\0');
    r[0x00] = byte(0x03);                                    // chip revision
    r[0x01] = byte(pllDivisor >> 4);                         // PLL divisor, bits 11-4
    r[0x02] = byte((pllDivisor & 0x0F) << 4);                // PLL divisor, bits 3-0
    r[0x03] = byte(vcoRange(m.pixelClockKHz) << 6 | 4 << 3); // VCO range, charge pump
    r[0x04] = byte(0x80);                                    // phase
    r[0x05] = byte(0x08);                                    // clamp placement
    r[0x06] = byte(0x14);                                    // clamp duration
    r[0x07] = byte(0x20);                                    // Hsync output width
    for (int reg = 0x08; reg <= 0x0D; ++reg)
        r[reg] = byte(0x80); // gains and offsets
    r[0x0E] = byte(0x40);
    r[0x0F] = byte(0x80);
    r[0x10] = byte(0x78);
    r[0x11] = byte(0x20); // sync separator threshold
    r[0x12] = byte(0x0A); // pre-coast
    r[0x13] = byte(0x0A); // post-coast
    r[0x14] = byte(0xC0); // Hsync and Vsync detected
    r[0x16] = byte(0xFE);
    return r;
}

QByteArray powerUpTransmitterRegisters() {
    const cardlink::VesaMode m = powerUpMode();
    const int deDelay = m.hSync + m.hBack;
    const int deTop = m.vSync + m.vBack;
    QByteArray r(kTransmitterRegisterCount, '\0');
    r[0x00] = byte(0x01); // vendor identifier
    r[0x02] = byte(0x06); // device identifier
    r[0x08] = byte(0x37); // VSYNC and HSYNC in, 24-bit single edge, rising edge, normal operation
    r[0x09] = byte(0x06); // receiver and hot plug detected
    r[0x0A] = byte(0x80); // de-skew 4
    r[0x32] = byte(deDelay & 0xFF);
    r[0x33] = byte((deDelay >> 8) | 0x40 | (m.hSyncPositive ? 0x10 : 0) | (m.vSyncPositive ? 0x20 : 0));
    r[0x34] = byte(deTop);
    r[0x36] = byte(m.width & 0xFF);
    r[0x37] = byte(m.width >> 8);
    r[0x38] = byte(m.height & 0xFF);
    r[0x39] = byte(m.height >> 8);
    r[0x3A] = byte(m.hTotal() & 0xFF);
    r[0x3B] = byte(m.hTotal() >> 8);
    r[0x3C] = byte(m.vTotal() & 0xFF);
    r[0x3D] = byte(m.vTotal() >> 8);
    return r;
}

QByteArray powerUpLaserSettings() {
    // An old-style driver set up with its usual settings; the rest of the stream storage is empty.
    QByteArray s(kLaserSettingsSize, '\0');
    const std::uint8_t settings[] = {9, 13, 24, 15, 16, 255, 15, 159};
    for (int i = 0; i < 8; ++i)
        s[i] = byte(settings[i]);
    return s;
}

QByteArray powerUpLaserSerial() {
    return QByteArrayLiteral("00001");
}

QByteArray powerUpCardMemory() {
    QByteArray memory(kCardMemorySize, '\0');
    auto put = [&memory](int address, const QByteArray& bytes) {
        memory.replace(address, bytes.size(), bytes);
    };
    auto blankPadded = [](QByteArray text) { return text + QByteArray(30 - text.size(), ' '); };
    // Running time: 1461 days, a highest reading of 97 (33 degrees Celsius), 2 days over temperature.
    put(0x0000, QByteArray("\x00\xB5\x05\x00\x61\x02\x00", 7));
    // Part number, serial number, date of manufacture, sales order, technician code.
    put(0x0040, blankPadded("TRV-FO-2200-T"));
    put(0x0060, blankPadded("T22-0418-07"));
    put(0x0200, "03/17/2009");
    put(0x0220, "SO-55102");
    put(0x0240, "K.M. 12/2009");
    // Three repair records of 96 bytes from 0x0500: when and who, then what.
    const char* const repairs[][2] = {
        {"06/02/2010 A.Brenner", "Fibre connector replaced"},
        {"11/23/2011 K.Mills", "Power supply capacitor C14"},
        {"04/08/2013 A.Brenner", "Laser driver recalibrated"},
    };
    for (int n = 0; n < 3; ++n) {
        put(0x0500 + 96 * n, repairs[n][0]);
        put(0x0500 + 96 * n + 32, repairs[n][1]);
    }
    return memory;
}

QByteArray powerUpMonitorData() {
    const cardlink::VesaMode m = powerUpMode();
    constexpr int widthMm = 340, heightMm = 270;
    QByteArray b("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8);
    // Maker "TRV" in three 5-bit letters, product 1, serial number 1, week 1 of 2009, version 1.3.
    constexpr int maker = (('T' - '@') << 10) | (('R' - '@') << 5) | ('V' - '@');
    b += byte(maker >> 8);
    b += byte(maker & 0xFF);
    b += QByteArray("\x01\x00\x01\x00\x00\x00\x01\x13\x01\x03", 10);
    b += byte(0x80);         // digital input
    b += byte(widthMm / 10); // screen size in cm
    b += byte(heightMm / 10);
    b += byte(120);  // gamma 2.2
    b += byte(0x0A); // RGB colour, preferred timing in the first descriptor
    b += QByteArray("\xEE\x91\xA3\x54\x4C\x99\x26\x0F\x50\x54", 10); // chromaticity
    b += QByteArray("\x21\x08\x00", 3);                              // 640x480, 800x600 and 1024x768 at 60 Hz
    b += byte((m.width / 8) - 31);                                   // standard timing: 1280 wide, 5:4, 60 Hz
    b += byte(0x80 | (m.rate - 60));
    for (int i = 0; i < 7; ++i)
        b += QByteArray("\x01\x01", 2);
    b += detailedTiming(m, widthMm, heightMm);
    b += QByteArray("\x00\x00\x00\xFD\x00\x32\x4B\x1E\x51\x0E\x00\x0A\x20\x20\x20\x20\x20\x20",
                    18); // range limits
    b += textDescriptor(0xFC, "TRIVELM SIM");
    b += textDescriptor(0xFF, "00001");
    b += byte(0); // no extension blocks
    const int sum = std::accumulate(b.cbegin(), b.cend(), 0,
                                    [](int s, char c) { return s + static_cast<std::uint8_t>(c); });
    b += byte((256 - sum % 256) % 256);
    return b + QByteArray(kMonitorDataSize - b.size(), '\0');
}

} // namespace cardsim
