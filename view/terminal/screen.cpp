// The screen cell buffer and the styled cell arrays.

#include "view/terminal/screen.h"

#include <algorithm>

namespace xol::tui {

// The result may be empty, with right at or below left; e.g. {0,0,10,5} with {8,3,20,9} gives
// {8,3,10,5}.
Rect intersect(Rect const& a, Rect const& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

void ScreenBuffer::resize(std::int32_t width, std::int32_t height)
{
    // Negative sizes become 0. Only the first width×height cells are cleared, and the vector never
    // shrinks.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    std::size_t const count = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    if (m_cells.size() < count) m_cells.resize(count);
    std::fill_n(m_cells.begin(), count, ScreenCell {});
}

void ScreenBuffer::release()
{
    m_cells = {};
    m_width = 0;
    m_height = 0;
}

void ScreenBuffer::fill_rect(Rect const& given, ColorWord background)
{
    // Clipping keeps every at() call inside the buffer; an empty intersection skips both loops.
    Rect const rect = intersect(given, area());
    for (std::int32_t row = rect.top; row < rect.bottom; ++row)
        for (std::int32_t column = rect.left; column < rect.right; ++column)
            at(column, row) = ScreenCell { ' ', background, 0, 0 };
}

}
