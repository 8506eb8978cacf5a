// Text runs drawn into the screen: wrapping or cutting at the clip, wide characters and their continuation
// cells, embedded SGR sequences, and the placement of a text inside a box.
//
// What reaches a cell is always printable: control characters (C0, C1, DEL) become U+FFFD, a carriage
// return before a line feed is dropped, characters of no width are left out, and an escape sequence is
// either interpreted (when the style asks for it) or shown as U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "view/terminal/screen.h"

namespace xol::tui {

// Paragraph flags: the alignments and wrapping.
namespace paragraph {
inline constexpr std::uint32_t right = 1;
inline constexpr std::uint32_t center = 2;
inline constexpr std::uint32_t middle = 4;
inline constexpr std::uint32_t bottom = 8;
inline constexpr std::uint32_t wrap = 32;
}

struct TextStyle {
    std::uint32_t attributes = 0; // attribute bits and drawing flags
    std::uint32_t paragraph = 0;
    ColorWord foreground = 0;
    ColorWord background = 0; // 0 keeps the background the cells have
};

// Draws the text from (x, y) inside the clip: a line feed goes back to column x on the next row; with
// wrapping a character that does not fit goes there too, without it the rest of the line is cut.
void draw_text(
    ScreenBuffer&, std::u32string_view text, std::int32_t x, std::int32_t y, Rect const& clip, TextStyle const&);
// The same for a styled cell array: each character keeps its own colours and attributes, the style's
// attributes added.
void draw_cells(ScreenBuffer&, std::span<ScreenCell const> cells, std::int32_t x, std::int32_t y, Rect const& clip,
    TextStyle const&);

struct TextExtent {
    std::int32_t width = 0; // display columns of the longest line
    std::int32_t height = 0; // lines
};

// The rectangle the text takes inside the box under the paragraph flags: centred or right-aligned, middle
// or bottom, where it is smaller than the box; else at the box's top left.
Rect align_text(std::u32string_view text, Rect const& box, std::uint32_t paragraph_flags, bool escapes);

}
