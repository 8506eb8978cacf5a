// Terminal colours: the colour word a screen cell carries, the 256-colour palette, the conversion of a
// tuple! colour to the palette's nearest entry, and the SGR parameters each colour word is written with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/cell.h"

namespace xol::tui {

// The top byte is the kind, the low 24 bits the value. Kind 0 is the terminal's default colour.
using ColorWord = std::uint32_t;

namespace color_kind {
inline constexpr std::uint32_t default_color = 0;
inline constexpr std::uint32_t basic = 1; // an index 0-17 of the basic table: 0-7 normal, 9 default, 10-17 bright
inline constexpr std::uint32_t palette = 2; // an index 0-255 in the low byte
inline constexpr std::uint32_t true_color = 4; // R in bits 16-23, G in 8-15, B in 0-7
}

constexpr ColorWord make_color(std::uint32_t kind, std::uint32_t value)
{
    return (kind << 24) | (value & 0xFFFFFF);
}
constexpr std::uint32_t kind_of(ColorWord color)
{
    return color >> 24;
}

struct Rgb {
    std::uint8_t red, green, blue;
};

// The xterm palette: 16 system colours, the 6x6x6 cube, then 24 greys.
extern std::array<Rgb, 256> const palette;

// A colour as three bytes, R in the low byte; a top byte of 0xFF (fully transparent) means the terminal's
// default. Answers the palette entry nearest to it, cube or grey ramp.
ColorWord color_from_tuple(std::uint32_t rgb);

// The tuple's first three bytes, R in the low byte; a tuple of four or more bytes keeps its fourth above.
std::uint32_t tuple_rgb(Cell const& tuple);

// Appends the SGR parameters that select the colour as foreground or background ("39", "38;5;208",
// "48;2;1;2;3"); a kind without a meaning gives "0".
void append_color_parameters(std::string& out, ColorWord color, bool foreground);

}
