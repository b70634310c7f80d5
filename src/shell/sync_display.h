#pragma once

// The figures of the main window's sync display: the vertical and horizontal sync values measured
// by the card, and the active resolution read from the transmitter chip. Plain functions of the
// bytes; the main loop reads the card and writes the texts.

#include <QByteArray>
#include <QString>

namespace shell {

inline constexpr char kNoData[] = "No Data";
inline constexpr char kZeroSync[] = "0";

// The low bytes of the previous sync counts, averaged with the next ones (0: none yet).
struct SyncHistory {
    int previousByte16 = 0;
    int previousByte18 = 0;
};

struct SyncTexts {
    QString vertical;   // txtPar1
    QString horizontal; // txtH
};

// The two sync values of a parameter block. A block of 18 bytes or fewer gives "No Data" twice.
// A count whose high byte is 0 gives "0". Firmware major 1 counts in its own units; a block too
// short to name the firmware is read in the units of the later firmware.
SyncTexts syncTexts(const QByteArray& block, SyncHistory& history);

// The active resolution from the transmitter registers 32h to 3Dh ("WIDTHxHEIGHT" from 37h:36h and
// 39h:38h, the width with the leading blank), or "No Data" when 8 bytes or fewer were read.
QString activeResolutionText(const QByteArray& registers);

} // namespace shell
