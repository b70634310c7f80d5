#include "sync_display.h"

#include "card_parameters.h"
#include "value_conversions.h"

namespace shell {

namespace {

// The block must hold more than this many bytes for the sync values.
constexpr int kSyncLength = 18;
// Firmware major 1 counts the periods in units of its own.
constexpr int kFirstFirmware = 1;

// The averaged count: high byte x 256 + the mean of the low byte and the previous low byte.
double averagedCount(int high, int low, int& previousLow) {
    if (previousLow == 0) previousLow = low;
    const double count = high * 256 + (low + previousLow) / 2.0;
    previousLow = low;
    return count;
}

// Cut after the second digit behind the decimal point.
QString cutAfterHundredths(const QString& text) {
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text : text.left(point + 3);
}

QString cutBeforePoint(const QString& text) {
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text : text.left(point);
}

} // namespace

SyncTexts syncTexts(const QByteArray& bytes, SyncHistory& history) {
    const cardlink::CardParameterBlock block(bytes);
    if (block.size() <= kSyncLength) return {kNoData, kNoData};
    const bool firstFirmware = block.firmwareMajor() == kFirstFirmware;
    SyncTexts texts;

    const int b15 = *block.byte(15);
    if (b15 == 0) {
        texts.vertical = kZeroSync;
    } else {
        const double count = averagedCount(b15, *block.byte(16), history.previousByte16);
        const double v = firstFirmware ? 1562500.0 / (count / 2.0) : 195312.0 / count;
        texts.vertical = cutAfterHundredths(cardlink::StrNumber(v));
    }

    const int b17 = *block.byte(17);
    if (b17 == 0) {
        texts.horizontal = kZeroSync;
    } else {
        const double count = averagedCount(b17, *block.byte(18), history.previousByte18);
        if (firstFirmware)
            texts.horizontal = cutBeforePoint(cardlink::StrNumber(50000000.0 / (count / 32.0)));
        else
            texts.horizontal = cardlink::StrNumber(count / 2.0);
    }
    return texts;
}

QString activeResolutionText(const QByteArray& registers) {
    if (registers.size() <= 8) return kNoData;
    auto at = [&](int n) { return static_cast<quint8>(registers[n - 1]); };
    return cardlink::StrNumber(qint64(at(6) * 256 + at(5))) + QLatin1Char('x') +
           QString::number(at(8) * 256 + at(7));
}

} // namespace shell
