#include "default_edid_blocks.h"

#include "value_conversions.h"

namespace service {

namespace {

// Complete base blocks without extension; each carries its own checksum in its last byte. They
// differ only in the video input definition (byte 20: digital or analog) and in that checksum.
constexpr std::array<const char*, 6> kDviBlock{
    "00,FF,FF,FF,FF,FF,FF,00,38,A3,95,66,01,01,01,01,03,11,01,03,80,2B,20,78",
    "EA,EE,95,A3,54,4C,99,26,0F,50,54,BF,EF,80,31,59,45,59,61,59,71,59,81,59",
    "81,80,81,99,A9,40,48,3F,40,30,62,B0,32,40,40,C0,13,00,B0,44,11,00,00,1E",
    "00,00,00,FD,00,38,55,1F,5C,11,00,0A,20,20,20,20,20,20,00,00,00,FC,00,4C",
    "43,44,32,31,37,30,4E,58,0A,20,20,20,00,00,00,FF",
    "00,37,31,31,31,34,31,32,39,47,41,0A,20,20,00,52",
};

constexpr std::array<const char*, 6> kRgbBlock{
    "00,FF,FF,FF,FF,FF,FF,00,38,A3,95,66,01,01,01,01,03,11,01,03,0F,2B,20,78",
    "EA,EE,95,A3,54,4C,99,26,0F,50,54,BF,EF,80,31,59,45,59,61,59,71,59,81,59",
    "81,80,81,99,A9,40,48,3F,40,30,62,B0,32,40,40,C0,13,00,B0,44,11,00,00,1E",
    "00,00,00,FD,00,38,55,1F,5C,11,00,0A,20,20,20,20,20,20,00,00,00,FC,00,4C",
    "43,44,32,31,37,30,4E,58,0A,20,20,20,00,00,00,FF",
    "00,37,31,31,31,34,31,32,39,47,41,0A,20,20,00,C3",
};

} // namespace

const std::array<const char*, 6>& defaultEdidTexts(DefaultEdid which) {
    return which == DefaultEdid::Dvi ? kDviBlock : kRgbBlock;
}

QByteArray defaultEdidBlock(DefaultEdid which) {
    QByteArray block;
    for (const char* text : defaultEdidTexts(which))
        block += cardlink::HexListToBytes(QString::fromLatin1(text)).value_or(QByteArray());
    return block;
}

} // namespace service
