// The walk through one DRAW block: its words, its position, and its arguments read by class. Values are
// read as copies from the block's node at each step, never through an address kept across a call that may
// allocate: a set-word's owner, a report or a rich-text face may run code that moves the block.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/cell.h"
#include "runtime/error_ids.h"
#include "runtime/roots.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/draw_primitives.h"

namespace xol::draw {

// The words the dialect reads: commands, their keywords, the shape sub-dialect's, the style runs'.
enum class Word : std::uint8_t {
    // Commands, in the table's order.
    pen,
    fill_pen,
    line,
    box,
    triangle,
    polygon,
    circle,
    ellipse,
    arc,
    curve,
    spline,
    line_width,
    line_join,
    line_cap,
    line_pattern,
    anti_alias,
    font,
    text,
    image,
    shadow,
    clip,
    shape,
    push,
    rotate,
    scale,
    translate,
    skew,
    transform,
    matrix,
    reset_matrix,
    invert_matrix,
    // Keywords of the arguments.
    off,
    linear,
    radial,
    diamond,
    pattern,
    bitmap,
    pad,
    repeat,
    reflect,
    tile,
    flip_x,
    flip_y,
    flip_xy,
    clamp,
    closed,
    border,
    crop,
    inset,
    replace,
    intersect,
    union_,
    xor_,
    exclude,
    // The shape sub-dialect's own (it shares line, arc and curve).
    move,
    hline,
    vline,
    curv,
    qcurve,
    qcurv,
    close,
    sweep,
    large,
    // Style runs.
    backdrop,
    bold,
    italic,
    underline,
    strike,
    // Read from system/view.
    silent_q,
    // The name a printed failure gives as where it happened.
    draw,
    count,
};
inline constexpr std::uint8_t command_count = static_cast<std::uint8_t>(Word::invert_matrix) + 1;

// The canonical symbol of the word.
SymbolId symbol_of(Word);
// Whether the value is a word of the family spelled as the dialect's word, case-blind.
bool is(Cell const& value, Word);
// The command a word! names, or nothing.
std::optional<Word> command_of(Cell const& value);

// Reports a failure as the delivery asks: raised (never returns), made for printing (see print_pending), or
// not at all. Answers false, the walk's answer from there on. May allocate.
bool fail_with(ErrorId, Cell const& argument, Delivery);

class Walk {
public:
    Walk(Cell const& block, tui::DrawContext&, Delivery);

    tui::DrawContext& context;
    Delivery const delivery;

    bool at_end() const;
    // The value at the position (none! at the end).
    Cell value() const;
    std::uint32_t position() const { return m_position; }
    void advance() { ++m_position; }
    // The set-word at the position names the block from the value after it; the walk moves past it. May
    // allocate (the word's owner hears of the change).
    void name_position();

    // `draw-invalid` at the position, or at an index. Answers false.
    bool fail() { return fail_at(m_position); }
    bool fail_at(std::uint32_t index);

    // Readers of one argument: each takes the value at the position when it has the class and moves past
    // it; otherwise it answers nothing and stays.
    std::optional<tui::DrawPoint> point();
    std::optional<double> number(); // integer! or float!
    std::optional<double> scale(); // integer!, float! or percent!
    bool integer(); // an integer!
    bool float_(); // a float!
    std::optional<std::uint32_t> color(); // a tuple!, or a word holding one: its bytes as tuple_rgb gives them
    bool image(); // an image!, or a word holding one
    std::optional<Cell> font(); // an object!, or a word holding one
    bool keyword(Word); // that word!
    bool any_word(); // a word!
    std::optional<Cell> block(); // a block!
    // A matrix target: the lit-word 'pen or 'fill-pen. Any other value stays for the next check.
    bool matrix_target();

    // Takes points while they come; answers how many.
    std::uint32_t points(tui::DrawPoint* into, std::uint32_t most);

private:
    // The block positioned at an absolute index.
    Cell block_at(std::uint32_t index) const
    {
        Cell at = *m_block;
        at.word1 = index;
        return at;
    }

    mutable Rooted m_block; // read in const members: Rooted hands out its cell only as a mutable one
    std::uint32_t m_position;
};

// The pen and fill-pen forms: a colour, off, a gradient, a pattern, a bitmap.
bool pen_form(Walk&, bool fill);
// The shape sub-dialect on a block (a `shape` command's path, or a clip path), its nested blocks walked
// alike: the terminal draws no paths, so each command is checked and none draws.
bool shape(Walk& outer, Cell const& block);

}
