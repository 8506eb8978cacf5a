// Text runs into screen cells.

#include "view/terminal/text_drawing.h"

#include <algorithm>

#include "runtime/unicode.h"

namespace xol::tui {

namespace {

constexpr std::uint32_t replacement = 0xFFFD;
constexpr std::uint32_t escape = 27;
// Numbers in an embedded sequence stop growing here: nothing larger means anything.
constexpr std::uint32_t largest_parameter = 1'000'000;
// The bits a cell keeps: drawing flags stay with the style.
constexpr std::uint32_t cell_attributes = 0xFFF;

bool is_control(std::uint32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// What a character shows as: itself, or U+FFFD for what a terminal would act on or cannot encode.
std::uint32_t shown_as(std::uint32_t code)
{
    if (is_control(code) || (code >= 0xD800 && code <= 0xDFFF) || code > unicode::max_code_point) return replacement;
    return code;
}

struct Glyph {
    std::uint32_t code = 0;
    std::int32_t width = 0;
    bool line_feed = false;
    ColorWord foreground = 0;
    ColorWord background = 0;
    std::uint32_t attributes = 0;
};

// The colours and attributes that embedded SGR sequences change as a text is read.
struct SgrState {
    std::uint32_t attributes;
    ColorWord foreground;
    ColorWord background;

    void apply(std::uint32_t n)
    {
        // The password bit is the field's, not the text's: no sequence in the text reveals a password.
        constexpr std::uint32_t by_number[10] = { 0, attribute::bold, attribute::dim, attribute::italic,
            attribute::underline, attribute::blink, 0, attribute::reverse, attribute::conceal, attribute::strike };
        if (n == 0) {
            attributes &= attribute::password;
            foreground = 0;
            background = 0;
        } else if (n <= 9) {
            attributes |= by_number[n];
        } else if (n >= 21 && n <= 29) {
            attributes &= ~by_number[n - 20];
        } else if ((n >= 30 && n <= 37) || n == 39) {
            foreground = make_color(color_kind::basic, n - 30);
        } else if ((n >= 40 && n <= 47) || n == 49) {
            background = make_color(color_kind::basic, n - 40);
        } else if (n >= 90 && n <= 97) {
            foreground = make_color(color_kind::basic, n - 80);
        } else if (n >= 100 && n <= 107) {
            background = make_color(color_kind::basic, n - 90);
        }
    }

    // A group of up to three numbers: 38;5;n and 48;5;n choose a palette colour, else each applies.
    void apply_group(std::uint32_t const* numbers, int count)
    {
        if (count == 3 && numbers[1] == 5 && (numbers[0] == 38 || numbers[0] == 48)) {
            if (numbers[2] <= 255)
                (numbers[0] == 38 ? foreground : background) = make_color(color_kind::palette, numbers[2]);
            return;
        }
        for (int i = 0; i < count; ++i) apply(numbers[i]);
    }
};

// Reads a text as glyphs, interpreting embedded sequences when asked.
class TextReader {
public:
    TextReader(std::u32string_view text, TextStyle const& style)
        : m_text(text)
        , m_escapes((style.attributes & attribute::escapes) != 0)
        , m_state { style.attributes & cell_attributes, style.foreground, style.background }
    {
    }

    bool next(Glyph& glyph)
    {
        while (m_position < m_text.size()) {
            std::uint32_t const code = m_text[m_position++];
            if (code == '\n') {
                glyph = Glyph { .line_feed = true };
                return true;
            }
            if (code == '\r' && m_position < m_text.size() && m_text[m_position] == '\n') continue;
            if (code == escape && m_escapes && m_position < m_text.size() && m_text[m_position] == '[') {
                ++m_position;
                read_sequence();
                continue;
            }
            std::uint32_t const shown = shown_as(code);
            std::int32_t const width = charwidth::columns(shown);
            if (width == 0) continue;
            glyph = Glyph { shown, width, false, m_state.foreground, m_state.background, m_state.attributes };
            return true;
        }
        return false;
    }

private:
    // After ESC "[": numbers separated by ";" in groups of three, then the final character. "m" applies
    // them; a cursor or erase final is read and ignored; another final character ends the sequence too.
    // A character that cannot end a sequence ends it and is read as text.
    void read_sequence()
    {
        std::uint32_t group[3];
        int count = 0;
        std::uint32_t number = 0;
        auto const push = [&] {
            if (count == 3) {
                m_state.apply_group(group, count);
                count = 0;
            }
            group[count++] = number;
            number = 0;
        };
        while (m_position < m_text.size()) {
            std::uint32_t const code = m_text[m_position];
            if (code >= '0' && code <= '9') {
                number = std::min(number * 10 + (code - '0'), largest_parameter);
            } else if (code == ';') {
                push();
            } else if (code == 'm') {
                ++m_position;
                push();
                m_state.apply_group(group, count);
                return;
            } else {
                if (code >= 0x40 && code <= 0x7E) ++m_position;
                return;
            }
            ++m_position;
        }
    }

    std::u32string_view m_text;
    std::size_t m_position = 0;
    bool m_escapes;
    SgrState m_state;
};

// Reads a styled cell array as glyphs.
class CellReader {
public:
    CellReader(std::span<ScreenCell const> cells, TextStyle const& style)
        : m_cells(cells)
        , m_added(style.attributes & cell_attributes)
    {
    }

    bool next(Glyph& glyph)
    {
        while (m_position < m_cells.size()) {
            ScreenCell const& cell = m_cells[m_position++];
            if (cell.code_point == '\n') {
                glyph = Glyph { .line_feed = true };
                return true;
            }
            if (cell.code_point == '\r' && m_position < m_cells.size() && m_cells[m_position].code_point == '\n')
                continue;
            std::uint32_t const shown = shown_as(cell.code_point);
            std::int32_t const width = charwidth::columns(shown);
            if (width == 0) continue;
            glyph = Glyph { shown, width, false, cell.foreground, cell.background,
                ((cell.attributes & cell_attributes) | m_added) & ~attribute::continuation };
            return true;
        }
        return false;
    }

private:
    std::span<ScreenCell const> m_cells;
    std::size_t m_position = 0;
    std::uint32_t m_added;
};

void put_glyph(ScreenBuffer& screen, Glyph const& glyph, std::int32_t column, std::int32_t row)
{
    for (std::int32_t i = 0; i < glyph.width; ++i) {
        ScreenCell& cell = screen.at(column + i, row);
        if (glyph.background != 0) cell.background = glyph.background;
        cell.foreground = glyph.foreground;
        cell.code_point = i == 0 ? glyph.code : 0;
        cell.attributes = i == 0 ? glyph.attributes : glyph.attributes | attribute::continuation;
    }
}

// Rows above the clip are walked without drawing, so that wrapping places the visible part as it would
// place the whole.
template <typename Reader>
void draw_run(ScreenBuffer& screen, Reader& reader, std::int32_t x, std::int32_t y, Rect const& given_clip, bool wrap)
{
    Rect const clip = intersect(given_clip, screen.area());
    if (clip.empty()) return;
    std::int64_t column = x;
    std::int64_t line = y;
    bool cut = false; // without wrapping: the rest of the line is beyond the clip
    Glyph glyph;
    while (line < clip.bottom && reader.next(glyph)) {
        if (glyph.line_feed) {
            column = x;
            ++line;
            cut = false;
            continue;
        }
        if (cut) continue;
        if (column + glyph.width > clip.right) {
            if (!wrap) {
                cut = true;
                continue;
            }
            if (column != x) {
                column = x;
                ++line;
                if (line >= clip.bottom) break;
            }
            if (column + glyph.width > clip.right) continue; // too wide for the clip at any place
        }
        // A character reaching across the left edge is not drawn: the position moves past it.
        if (line >= clip.top && column >= clip.left)
            put_glyph(screen, glyph, static_cast<std::int32_t>(column), static_cast<std::int32_t>(line));
        column += glyph.width;
    }
}

}

void draw_text(ScreenBuffer& screen, std::u32string_view text, std::int32_t x, std::int32_t y, Rect const& clip,
    TextStyle const& style)
{
    TextReader reader(text, style);
    draw_run(screen, reader, x, y, clip, (style.paragraph & paragraph::wrap) != 0);
}

void draw_cells(ScreenBuffer& screen, std::span<ScreenCell const> cells, std::int32_t x, std::int32_t y,
    Rect const& clip, TextStyle const& style)
{
    CellReader reader(cells, style);
    draw_run(screen, reader, x, y, clip, (style.paragraph & paragraph::wrap) != 0);
}

namespace {

// The display columns of the longest line and the count of lines.
TextExtent measure_text(std::u32string_view text, bool escapes)
{
    TextStyle const style { .attributes = escapes ? attribute::escapes : 0u };
    TextReader reader(text, style);
    TextExtent extent { 0, 1 };
    std::int32_t line_width = 0;
    Glyph glyph;
    while (reader.next(glyph)) {
        if (glyph.line_feed) {
            ++extent.height;
            line_width = 0;
            continue;
        }
        line_width += glyph.width;
        extent.width = std::max(extent.width, line_width);
    }
    return extent;
}

}

Rect align_text(std::u32string_view text, Rect const& box, std::uint32_t flags, bool escapes)
{
    TextExtent const extent = measure_text(text, escapes);
    std::int32_t const box_width = box.right - box.left;
    std::int32_t const box_height = box.bottom - box.top;
    std::int32_t left = box.left;
    std::int32_t top = box.top;
    if (extent.width < box_width) {
        if (flags & paragraph::center)
            left += (box_width - extent.width) / 2;
        else if (flags & paragraph::right)
            left += box_width - extent.width;
    }
    if (extent.height < box_height) {
        if (flags & paragraph::middle)
            top += (box_height - extent.height) / 2;
        else if (flags & paragraph::bottom)
            top += box_height - extent.height;
    }
    return { left, top, left + extent.width, top + extent.height };
}

}
