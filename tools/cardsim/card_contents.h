#pragma once

// What the card keeps behind each device selector: sizes, the register blocks the tool writes in one
// frame, the bits the chips keep to themselves, and the contents after power-up.

#include <QByteArray>

#include <array>
#include <cstdint>

namespace cardsim {

// Storage sizes.
inline constexpr int kDigitiserRegisterCount = 26;   // 00H-19H
inline constexpr int kTransmitterRegisterCount = 76; // 00h-4Bh
inline constexpr int kLaserSettingsSize = 13;        // the stream driver's 13 bytes; the old driver uses 8
inline constexpr int kLaserSerialSize = 5;
inline constexpr int kMonitorDataSize = 256;
inline constexpr int kCardMemorySize = 65536;

// Register blocks ("WREE", selector, 255, data): the register each data byte goes to.
inline constexpr int kDigitiserBlockFirst = 0x01; // 23 bytes, registers 01H-17H
inline constexpr int kDigitiserBlockLength = 23;
inline constexpr std::array<std::uint8_t, 11> kTransmitterBlockRegisters{0x08, 0x09, 0x0A, 0x32, 0x33, 0x34,
                                                                         0x35, 0x36, 0x37, 0x38, 0x39};
// Laser settings block length: the firmware major number tells which driver the card carries.
int laserBlockLength(int firmwareMajor);

// Where a register read starts: the second byte 255 asks for the first bank, 254 for the second.
inline constexpr int kFirstBank = 255;
inline constexpr int kSecondBank = 254;
inline constexpr int kDigitiserSecondBank = 0x18;
inline constexpr int kTransmitterSecondBank = 0x32;

// The bits of a register that a write leaves as the chip keeps them (0xFF: the whole register).
// Digitiser: 00H (chip revision), 14H (sync status) and the test registers 18H and 19H.
// Transmitter: 00h-07h (identification), 0Bh (configuration straps), 3Ah-3Dh (measured resolution),
// bit 7 of 08h and the status bits VLOW, RSEN and HTPLG of 09h.
std::uint8_t digitiserReadOnlyBits(int reg);
std::uint8_t transmitterReadOnlyBits(int reg);

// Stores a register write, keeping the read-only bits as they were. Registers outside the storage are
// ignored.
void storeRegister(QByteArray& registers, int reg, std::uint8_t value, std::uint8_t (*readOnlyBits)(int));

// Contents after power-up: a card set up for 1280x1024 at 60 Hz, a monitor data block of a
// 1280x1024 monitor, a card memory that holds a service record and nothing else, and the laser serial
// number "00001".
QByteArray powerUpDigitiserRegisters();
QByteArray powerUpTransmitterRegisters();
QByteArray powerUpLaserSettings();
QByteArray powerUpLaserSerial();
QByteArray powerUpMonitorData();
QByteArray powerUpCardMemory();

} // namespace cardsim
