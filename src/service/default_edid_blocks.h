#pragma once

// The two built-in monitor data blocks a transmitter card can be given: one for DVI input, one for
// RGB input. Each is kept as one text of hexadecimal values per chunk of the chunk plan.

#include <QByteArray>

#include <array>

namespace service {

enum class DefaultEdid { Dvi, Rgb };

// The six chunk texts of a block ("00,FF,..."), in chunk order.
const std::array<const char*, 6>& defaultEdidTexts(DefaultEdid which);

// The 128 bytes of a block.
QByteArray defaultEdidBlock(DefaultEdid which);

} // namespace service
