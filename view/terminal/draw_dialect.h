// The DRAW dialect: a block of commands and their arguments walked by index, every argument checked, each
// command handed to the cell primitives; the shape sub-dialect; the style runs of rich text applied to a
// row of cells. A failure is `draw-invalid` at the offending value (`draw-infinite` for a block drawn inside
// itself) and reaches the script in one of three ways: raised, printed, or not at all (system/view/silent?).
// A failure that is not raised stops that drawing only: what came before it stays drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/cell.h"
#include "view/terminal/screen.h"

namespace xol::tui {
struct DrawContext;
}

namespace xol::draw {

// What a failure does: `raise` it as an error, `print` it and stop (a face's drawing), or stop `quietly`.
// system/view/silent? turns the first two into the third.
enum class Delivery : std::uint8_t { raise, print, quietly };

// The dialect's words, made once at start-up.
void make_words();

// Walks the commands (from their index) on the context; answers whether the walk reached the end. Raises
// only with `raise`. May allocate.
bool block(tui::DrawContext&, Cell const& commands, Delivery);

// One drawing of the commands on the image: an image has no cells, so every command is checked and none
// draws. An image with a side of 0 draws nothing. Raises unless system/view/silent? is set. May allocate.
void run_on_image(Cell const& image, Cell const& commands);

// The display columns before each character of the text, and after the last: starts[i] is where character
// i begins.
std::vector<std::int64_t> column_starts(std::u32string_view text);

// Applies the style runs (a block from its index) to a row of cells that shows `text` from its first
// character, one cell a display column: a pair! start x length picks characters of the text, and the cells
// of their columns, cut at the row's end, take the colours and attributes that follow. Answers whether the
// block was read to its end. May allocate (to report a failure).
bool text_styles(std::span<tui::ScreenCell> row, Cell const& styles, std::u32string_view text, Delivery);

// A rich-text value's cells, one per character of its text in the foreground given, with the style runs of
// its data applied: the cells the face renderer draws. Answers whether the styles were read to their end.
// May allocate.
bool rich_text_cells(
    tui::StyledCells& cells, std::u32string_view text, tui::ColorWord foreground, Cell const& styles, Delivery);

// Prints the report of the last failure delivered by printing, once the drawing has ended; nothing when
// there is none. May allocate.
void print_pending();

// Whether system/view/silent? is true.
bool silent();

}
