// Terminal colours and the palette.

#include "view/terminal/colors.h"

#include <charconv>

#include "datatypes/tuple.h"

namespace xol::tui {

namespace {

// The six levels that each component of the 6x6x6 cube takes, indexed by cube step.
constexpr std::uint8_t cube_levels[6] = { 0, 95, 135, 175, 215, 255 };

constexpr std::array<Rgb, 256> make_palette()
{
    std::array<Rgb, 256> table {};
    constexpr Rgb system[16] = {
        { 0, 0, 0 },
        { 128, 0, 0 },
        { 0, 128, 0 },
        { 128, 128, 0 },
        { 0, 0, 128 },
        { 128, 0, 128 },
        { 0, 128, 128 },
        { 192, 192, 192 },
        { 128, 128, 128 },
        { 255, 0, 0 },
        { 0, 255, 0 },
        { 255, 255, 0 },
        { 0, 0, 255 },
        { 255, 0, 255 },
        { 0, 255, 255 },
        { 255, 255, 255 },
    };
    for (int i = 0; i < 16; ++i) table[static_cast<std::size_t>(i)] = system[i];
    // Cube index i gives red i / 36, green i / 6 % 6 and blue i % 6. For example, i = 150 gives
    // levels 4, 1, 0, which is (215, 95, 0) at entry 166.
    for (int i = 0; i < 216; ++i)
        table[static_cast<std::size_t>(16 + i)] = { cube_levels[i / 36], cube_levels[i / 6 % 6], cube_levels[i % 6] };
    for (int i = 0; i < 24; ++i) {
        // The greys run 8, 18, up to 238, at entries 232 to 255.
        auto const grey = static_cast<std::uint8_t>(8 + 10 * i);
        table[static_cast<std::size_t>(232 + i)] = { grey, grey, grey };
    }
    return table;
}

// The cube step nearest a component 0-255: below 48 gives 0, 48 to 114 gives 1, and above that (c
// - 35) / 40, so 115 gives 2 and 255 gives 5.
int cube_level(int component)
{
    if (component < 48) return 0;
    if (component > 114) return (component - 35) / 40;
    return 1;
}

// A squared distance, only ever compared, so no root is taken.
int distance(Rgb entry, int red, int green, int blue)
{
    int const r = entry.red - red;
    int const g = entry.green - green;
    int const b = entry.blue - blue;
    return r * r + g * g + b * b;
}

// The basic colour table's SGR numbers by index: background, foreground.
struct BasicPair {
    int background;
    int foreground;
};
// Indexes 0-7 give 40-47 and 30-37, 9 gives the defaults 49 and 39, and 10-17 give the bright
// 100-107 and 90-97 (12 gives 102 and 92). Index 8 and anything above 17 give 0, a reset.
constexpr BasicPair basic_pair(std::uint32_t index)
{
    if (index < 8) return { 40 + static_cast<int>(index), 30 + static_cast<int>(index) };
    if (index == 8) return { 0, 0 };
    if (index == 9) return { 49, 39 };
    if (index <= 17) return { 100 + static_cast<int>(index) - 10, 90 + static_cast<int>(index) - 10 };
    return { 0, 0 };
}

void append_number(std::string& out, std::uint32_t number)
{
    // Twelve chars hold the ten digits of any 32-bit number.
    char digits[12];
    char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

}

std::array<Rgb, 256> const palette = make_palette();

ColorWord color_from_tuple(std::uint32_t rgb)
{
    // Zero is make_color(default_color, 0), the terminal's default colour.
    if ((rgb >> 24) == 0xFF) return 0;
    int const red = static_cast<int>(rgb & 0xFF);
    int const green = static_cast<int>((rgb >> 8) & 0xFF);
    int const blue = static_cast<int>((rgb >> 16) & 0xFF);
    int const cube = 16 + 36 * cube_level(red) + 6 * cube_level(green) + cube_level(blue);
    int const average = (red + green + blue) / 3;
    // The grey ramp entry for the average: above 238 the last entry, else (average - 3) / 10 steps
    // in, truncated, so averages 0 to 12 all give 232.
    int const grey = 232 + (average > 238 ? 23 : (average - 3) / 10);
    // For (200, 100, 50): cube 166 is (215, 95, 0) at distance 2750 and grey 243 is (118, 118,
    // 118) at 11672, so 166 wins. A tie goes to the grey.
    bool const cube_closer = distance(palette[static_cast<std::size_t>(cube)], red, green, blue)
        < distance(palette[static_cast<std::size_t>(grey)], red, green, blue);
    return make_color(color_kind::palette, static_cast<std::uint32_t>(cube_closer ? cube : grey));
}

std::uint32_t tuple_rgb(Cell const& value)
{
    // With three bytes or fewer the top byte is cleared, so such a tuple never reads as
    // transparent in color_from_tuple.
    return tuple::count(value) > 3 ? value.word1 : value.word1 & 0xFFFFFF;
}

void append_color_parameters(std::string& out, ColorWord color, bool foreground)
{
    std::uint32_t const value = color & 0xFFFFFF;
    switch (kind_of(color)) {
    case color_kind::default_color:
        out += foreground ? "39" : "49";
        return;
    case color_kind::basic: {
        BasicPair const pair = basic_pair(value);
        append_number(out, static_cast<std::uint32_t>(foreground ? pair.foreground : pair.background));
        return;
    }
    case color_kind::palette:
        out += foreground ? "38;5;" : "48;5;";
        // A palette word's index is its low byte only.
        append_number(out, value & 0xFF);
        return;
    case color_kind::true_color:
        out += foreground ? "38;2;" : "48;2;";
        // 0x010203 as a foreground gives "38;2;1;2;3".
        append_number(out, value >> 16);
        out += ';';
        append_number(out, (value >> 8) & 0xFF);
        out += ';';
        append_number(out, value & 0xFF);
        return;
    default:
        // A kind such as 3 has no meaning here and resets with "0".
        out += '0';
        return;
    }
}

}
