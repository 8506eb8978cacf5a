// The style runs of rich text on a row of cells: ranges count characters, and the cells they colour are the
// display columns those characters take.

#include <algorithm>
#include <vector>

#include "datatypes/pair.h"
#include "runtime/unicode.h"
#include "view/terminal/colors.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/draw_primitives.h"
#include "view/terminal/draw_walk.h"

namespace xol::draw {

namespace {

// Each range is a run of display columns, not characters: the first column and how many columns
// follow it.
struct Range {
    std::int64_t column = 0;
    std::int64_t width = 0;
};

// Characters start to start + length - 1 (1-based) of the text, cut at its ends, as columns.
Range range_of(Cell const& pair_value, std::vector<std::int64_t> const& starts)
{
    // The starts vector has one entry more than the text has characters, so this is the text's
    // length, and starts[characters] is its total width. Example: "a" then a wide character gives
    // starts {0, 1, 3}; the pair 2x1 gives first 1, end 2, and the range column 1, width 2.
    auto const characters = static_cast<std::int64_t>(starts.size() - 1);
    // The 1-based start becomes 0-based and is clamped into 0..characters, so a start past the
    // text gives an empty range at its end.
    std::int64_t const first = std::clamp<std::int64_t>(std::int64_t { pair::x(pair_value) } - 1, 0, characters);
    // A negative length counts as zero. The end is cut at the text's last character, so a long
    // length covers only what exists.
    std::int64_t const length = std::max<std::int64_t>(pair::y(pair_value), 0);
    std::int64_t const end = std::min<std::int64_t>(first + length, characters);
    auto const at = [&starts](std::int64_t index) { return starts[static_cast<std::size_t>(index)]; };
    return { at(first), std::max<std::int64_t>(at(end) - at(first), 0) };
}

// Applies the change to each row cell the range covers. Columns are clipped to 0..row size, so a
// range wholly outside the row changes nothing.
template <typename Change> void over(std::span<tui::ScreenCell> row, Range const& range, Change&& change)
{
    auto const size = static_cast<std::int64_t>(row.size());
    std::int64_t const end = std::min(range.column + range.width, size);
    for (std::int64_t column = std::max<std::int64_t>(range.column, 0); column < end; ++column)
        change(row[static_cast<std::size_t>(column)]);
}

// A decoration's colour and style (a tuple, then a lit-word), each optional: the cells show neither.
void decoration(Walk& walk)
{
    // Each of the two values is skipped only when it has the expected type, in this order, so a
    // lit-word before a tuple leaves the tuple to the main loop.
    if (!walk.at_end() && cell::type_of(walk.value()) == type_ids::tuple) walk.advance();
    if (!walk.at_end() && cell::type_of(walk.value()) == type_ids::lit_word) walk.advance();
}

}

// Prefix sums of character widths: starts[i] is the column where character i begins. A character
// of zero width shares its start with the next one.
std::vector<std::int64_t> column_starts(std::u32string_view text)
{
    std::vector<std::int64_t> starts(text.size() + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) starts[i + 1] = starts[i] + charwidth::columns(text[i]);
    return starts;
}

// A pair sets the range that the following colours and words apply to. Before any pair the range
// is empty, so styles there change no cell. Any value of another type, or an unknown word, makes
// the whole call fail.
bool text_styles(std::span<tui::ScreenCell> row, Cell const& styles, std::u32string_view text, Delivery delivery)
{
    std::vector<std::int64_t> const starts = column_starts(text);
    tui::ScreenBuffer no_cells;
    // The walk takes a draw context; this one is opened over an empty screen buffer, with no
    // widget and an empty rect.
    tui::DrawContext unused = tui::open_draw_context(no_cells, tui::no_widget, 0, 0, 0, tui::Rect {});
    Walk walk(styles, unused, delivery);
    Range range;
    auto const add = [&row, &range](std::uint32_t bits) {
        over(row, range, [bits](tui::ScreenCell& cell) { cell.attributes |= bits; });
    };
    while (!walk.at_end()) {
        Cell const value = walk.value();
        switch (cell::type_of(value)) {
        case type_ids::pair:
            // A new pair replaces the range rather than adding to it.
            range = range_of(value, starts);
            walk.advance();
            break;
        case type_ids::tuple: {
            tui::ColorWord const color = tui::color_from_tuple(tui::tuple_rgb(value));
            over(row, range, [color](tui::ScreenCell& cell) { cell.foreground = color; });
            walk.advance();
            break;
        }
        // Font names, sizes and float sizes are skipped: the cells carry no font.
        case type_ids::string: // a font's name
        case type_ids::integer: // a font's size
        case type_ids::float_:
            walk.advance();
            break;
        case type_ids::word:
            // The walk moves past the word before it is tested, so an unknown word fails at
            // position - 1, the word itself.
            walk.advance();
            if (is(value, Word::bold)) {
                add(tui::attribute::bold);
            } else if (is(value, Word::italic)) {
                add(tui::attribute::italic);
            } else if (is(value, Word::underline)) {
                add(tui::attribute::underline);
                decoration(walk);
            } else if (is(value, Word::strike)) {
                add(tui::attribute::strike);
                decoration(walk);
            } else if (is(value, Word::border)) {
                decoration(walk);
            } else if (is(value, Word::backdrop)) {
                std::optional<std::uint32_t> const rgb = walk.color();
                // A backdrop with no colour after it fails the whole call.
                if (!rgb) return walk.fail();
                tui::ColorWord const color = tui::color_from_tuple(*rgb);
                over(row, range, [color](tui::ScreenCell& cell) { cell.background = color; });
            } else {
                return walk.fail_at(walk.position() - 1);
            }
            break;
        default:
            return walk.fail();
        }
    }
    return true;
}

}
