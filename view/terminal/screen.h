// The screen: a grid of character cells for the window being shown, redrawn and written out whole at each
// frame, and the styled cell arrays of rich text.
//
// Invariant: a wide character's cell is followed, in the same row, by one cell marked as its continuation;
// the frame writer keeps terminal columns aligned even where a later drawing broke such a pair.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "view/terminal/colors.h"

namespace xol::tui {

// Attribute bits of a cell. Drawing flags share the word when a style is passed with a text run.
namespace attribute {
inline constexpr std::uint32_t blink = 1; // kept, never written
inline constexpr std::uint32_t bold = 2;
inline constexpr std::uint32_t dim = 4;
inline constexpr std::uint32_t reverse = 8;
inline constexpr std::uint32_t underline = 16;
inline constexpr std::uint32_t strike = 64;
inline constexpr std::uint32_t italic = 256;
inline constexpr std::uint32_t conceal = 512; // kept, never written
inline constexpr std::uint32_t continuation = 0x400; // the second column of a wide character
inline constexpr std::uint32_t password = 0x800; // written as "*"
// Drawing flags.
inline constexpr std::uint32_t escapes = 0x1000; // embedded SGR sequences in the text are interpreted
inline constexpr std::uint32_t no_face_text = 0x2000; // the face renderer leaves the face's text out
}

struct ScreenCell {
    std::uint32_t code_point = 0; // 0: empty, written as a space
    ColorWord background = 0;
    ColorWord foreground = 0;
    std::uint32_t attributes = 0;

    friend bool operator==(ScreenCell const&, ScreenCell const&) = default;
};
static_assert(sizeof(ScreenCell) == 16);

// Left and top inclusive, right and bottom exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(Rect const&, Rect const&) = default;
};

Rect intersect(Rect const&, Rect const&);

class ScreenBuffer {
public:
    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    Rect area() const { return { 0, 0, m_width, m_height }; }

    // A new size, every cell cleared; storage grows only.
    void resize(std::int32_t width, std::int32_t height);
    // Frees the storage: the size becomes 0x0.
    void release();

    ScreenCell& at(std::int32_t column, std::int32_t row)
    {
        return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width)
            + static_cast<std::size_t>(column)];
    }
    ScreenCell const& at(std::int32_t column, std::int32_t row) const
    {
        return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width)
            + static_cast<std::size_t>(column)];
    }
    std::span<ScreenCell const> row(std::int32_t row) const
    {
        return { m_cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_width),
            static_cast<std::size_t>(m_width) };
    }

    // Spaces of that background over the rectangle, clipped to the buffer.
    void fill_rect(Rect const&, ColorWord background);

private:
    std::vector<ScreenCell> m_cells;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// A styled cell array: one cell per character of a rich text.
using StyledCells = std::vector<ScreenCell>;

}
