// The screen cell buffer and the styled cell arrays.

#include "view/terminal/screen.h"

#include <algorithm>

namespace xol::tui {

Rect intersect(Rect const& a, Rect const& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

void ScreenBuffer::resize(std::int32_t width, std::int32_t height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    std::size_t const count = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    if (m_cells.size() < count) m_cells.resize(count);
    clear();
}

void ScreenBuffer::clear()
{
    std::fill_n(m_cells.begin(), static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), ScreenCell {});
}

void ScreenBuffer::release()
{
    m_cells = {};
    m_width = 0;
    m_height = 0;
}

void ScreenBuffer::fill_rect(Rect const& given, ColorWord background)
{
    Rect const rect = intersect(given, area());
    for (std::int32_t row = rect.top; row < rect.bottom; ++row)
        for (std::int32_t column = rect.left; column < rect.right; ++column)
            at(column, row) = ScreenCell { ' ', background, 0, 0 };
}

namespace {

// Applies `change` to the cells of the run that exist.
template <typename Change> void change_run(StyledCells& cells, std::int32_t start, std::int32_t length, Change change)
{
    auto const size = static_cast<std::int64_t>(cells.size());
    std::int64_t const first = std::clamp<std::int64_t>(start, 0, size);
    std::int64_t const last = std::clamp<std::int64_t>(std::int64_t { start } + std::max(length, 0), 0, size);
    for (std::int64_t i = first; i < last; ++i) change(cells[static_cast<std::size_t>(i)]);
}

}

void set_run_foreground(StyledCells& cells, std::int32_t start, std::int32_t length, ColorWord color)
{
    change_run(cells, start, length, [color](ScreenCell& cell) { cell.foreground = color; });
}

void set_run_background(StyledCells& cells, std::int32_t start, std::int32_t length, ColorWord color)
{
    change_run(cells, start, length, [color](ScreenCell& cell) { cell.background = color; });
}

void add_run_attributes(StyledCells& cells, std::int32_t start, std::int32_t length, std::uint32_t attributes)
{
    change_run(cells, start, length, [attributes](ScreenCell& cell) { cell.attributes |= attributes; });
}

}
