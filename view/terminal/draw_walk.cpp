// The DRAW walk: the dialect's words, the reading of arguments by class, and the delivery of failures.

#include "view/terminal/draw_walk.h"

#include <array>
#include <string_view>

#include "datatypes/context.h"
#include "datatypes/error.h"
#include "datatypes/float.h"
#include "datatypes/integer.h"
#include "datatypes/pair.h"
#include "datatypes/percent.h"
#include "datatypes/point2d.h"
#include "datatypes/series.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "runtime/collector.h"
#include "runtime/errors.h"
#include "view/terminal/colors.h"

namespace xol::draw {

namespace {

// Indexed by Word: make_words stores entry i's symbol at index i, and command_of casts an index
// back to Word. The order must therefore follow the enumeration, with the first command_count
// entries being the commands.
constexpr std::array<std::string_view, static_cast<std::size_t>(Word::count)> spellings {
    "pen",
    "fill-pen",
    "line",
    "box",
    "triangle",
    "polygon",
    "circle",
    "ellipse",
    "arc",
    "curve",
    "spline",
    "line-width",
    "line-join",
    "line-cap",
    "line-pattern",
    "anti-alias",
    "font",
    "text",
    "image",
    "shadow",
    "clip",
    "shape",
    "push",
    "rotate",
    "scale",
    "translate",
    "skew",
    "transform",
    "matrix",
    "reset-matrix",
    "invert-matrix",
    "off",
    "linear",
    "radial",
    "diamond",
    "pattern",
    "bitmap",
    "pad",
    "repeat",
    "reflect",
    "tile",
    "flip-x",
    "flip-y",
    "flip-xy",
    "clamp",
    "closed",
    "border",
    "crop",
    "inset",
    "replace",
    "intersect",
    "union",
    "xor",
    "exclude",
    "move",
    "hline",
    "vline",
    "curv",
    "qcurve",
    "qcurv",
    "close",
    "sweep",
    "large",
    "backdrop",
    "bold",
    "italic",
    "underline",
    "strike",
    "silent?",
    "draw",
};

// Filled by make_words; is, command_of and symbol_of read it from then on.
std::array<SymbolId, static_cast<std::size_t>(Word::count)> symbols {};

// The dialect's state: the report of a failure to print, made where it failed and printed once the walk
// has left every block (a block still being walked molds as "[...]"). none! when there is none. Rooted.
struct DrawState {
    // Rooted by make_words, so a report survives collections between the failure and
    // print_pending.
    Cell pending = cell::make(type_ids::none);
};
DrawState state;

SymbolId canonical(Cell const& word)
{
    // Both sides of each comparison go through symbol::resolve, so any two spellings it maps to
    // one symbol match.
    return symbol::resolve(word::symbol_of(word));
}

// The value of a word, when it is bound to a context that holds one; nothing raises.
std::optional<Cell> value_of_word(Cell const& word)
{
    // An unresolved word has no value to read here, as evaluating it would raise no-value.
    if (word.word1 == no_node || word.word3 == word::unresolved || !context::has_values(word.word1))
        return std::nullopt;
    // A word index beyond the context's words answers nothing rather than reading past them.
    if (static_cast<std::uint32_t>(word.word3) >= context::word_count(word.word1)) return std::nullopt;
    return *context::value_cell(word.word1, word.word3);
}

}

void make_words()
{
    state = DrawState {};
    gc::add_root(&state.pending);
    // Resetting the state drops any report pending from before.
    for (std::size_t i = 0; i < spellings.size(); ++i) symbols[i] = symbol::resolve(symbol::make(spellings[i]));
}

SymbolId symbol_of(Word name)
{
    return symbols[static_cast<std::size_t>(name)];
}

bool is(Cell const& value, Word name)
{
    // Any word type matches, so lit-words and set-words name commands here; keyword accepts only
    // word!.
    return word::is_any_word(cell::type_of(value)) && canonical(value) == symbols[static_cast<std::size_t>(name)];
}

std::optional<Word> command_of(Cell const& value)
{
    SymbolId const symbol = canonical(value);
    // Only the first command_count symbols are commands; a keyword such as off answers nothing.
    for (std::uint8_t i = 0; i < command_count; ++i)
        if (symbols[i] == symbol) return static_cast<Word>(i);
    return std::nullopt;
}

bool fail_with(ErrorId id, Cell const& argument, Delivery delivery)
{
    // Always answers false, so callers can return a failure directly; quietly leaves no trace at
    // all.
    if (delivery == Delivery::quietly) return false;
    if (delivery == Delivery::raise) fire_error(id, &argument);
    Rooted kept(argument);
    // Both the argument and the error are rooted because creating and filling the error may
    // allocate.
    Rooted made(error::create(id, &*kept));
    // Named as the drawing that failed, near the value it failed at.
    error::set_where(*made, word::make(symbol_of(Word::draw)));
    *error::field(*made, error::Field::near) = *kept;
    // A later failure replaces an earlier report, so print_pending shows only the last.
    state.pending = *made;
    return false;
}

void print_pending()
{
    if (cell::type_of(state.pending) == type_ids::none) return;
    Rooted report(state.pending);
    // Pending is cleared before printing, from a rooted copy, so each report prints once.
    state.pending = cell::make(type_ids::none);
    error::print_uncaught(*report);
}

// The walk starts at the block's own index, not its head.
Walk::Walk(Cell const& block, tui::DrawContext& drawing, Delivery how)
    : context(drawing)
    , delivery(how)
    , m_block(block)
    , m_position(series::index_of(block))
{
}

bool Walk::at_end() const
{
    // The length is read on each call, so the end follows the buffer as it is now.
    return m_position >= series::buffer_of(*m_block)->length();
}

Cell Walk::value() const
{
    SeriesBuffer* buffer = series::buffer_of(*m_block);
    // Past the end the value is none!, so readers may look at it before testing at_end.
    return m_position < buffer->length() ? buffer->head_cell()[m_position] : cell::make(type_ids::none);
}

void Walk::name_position()
{
    Rooted name(value());
    Rooted position(block_at(m_position + 1));
    word::set(*name, *position);
    ++m_position;
}

bool Walk::fail_at(std::uint32_t index)
{
    // Blames the value at an earlier position, as older_gradient does with the first colour.
    return fail_with(err::script::draw_invalid, block_at(index), delivery);
}

// Like every reader below, it advances only on a match and otherwise leaves the position as it
// was, so readers can be tried one after another.
std::optional<tui::DrawPoint> Walk::point()
{
    Cell const v = value();
    if (at_end()) return std::nullopt;
    if (cell::type_of(v) == type_ids::pair) {
        advance();
        return tui::DrawPoint { static_cast<double>(pair::x(v)), static_cast<double>(pair::y(v)) };
    }
    if (cell::type_of(v) == type_ids::point2d) {
        advance();
        return tui::DrawPoint { static_cast<double>(point2d::x(v)), static_cast<double>(point2d::y(v)) };
    }
    return std::nullopt;
}

std::optional<double> Walk::number()
{
    if (at_end()) return std::nullopt;
    Cell const v = value();
    if (cell::type_of(v) == type_ids::integer) {
        advance();
        return static_cast<double>(integer::get(v));
    }
    if (cell::type_of(v) == type_ids::float_) {
        advance();
        return float_::get(v);
    }
    return std::nullopt;
}

std::optional<double> Walk::scale()
{
    if (at_end()) return std::nullopt;
    Cell const v = value();
    if (cell::type_of(v) == type_ids::percent) {
        advance();
        // A percent gives its value as is; anything else is read as a number.
        return percent::get(v);
    }
    return number();
}

bool Walk::integer()
{
    // The integer itself is not kept: only its presence is checked.
    if (at_end() || cell::type_of(value()) != type_ids::integer) return false;
    advance();
    return true;
}

bool Walk::float_()
{
    if (at_end() || cell::type_of(value()) != type_ids::float_) return false;
    advance();
    return true;
}

namespace {

// The value itself, or the value of a word! holding one of the type.
std::optional<Cell> of_type(Cell const& value, TypeId type)
{
    if (cell::type_of(value) == type) return value;
    if (cell::type_of(value) != type_ids::word) return std::nullopt;
    // A plain word! bound to a value of the type stands for that value, so a colour or image can
    // be named; other word types are not looked up.
    std::optional<Cell> const held = value_of_word(value);
    if (held && cell::type_of(*held) == type) return held;
    return std::nullopt;
}

}

std::optional<std::uint32_t> Walk::color()
{
    if (at_end()) return std::nullopt;
    std::optional<Cell> const tuple = of_type(value(), type_ids::tuple);
    if (!tuple) return std::nullopt;
    advance();
    // The tuple becomes its bytes, with R in the low byte, as the pen setters take them.
    return tui::tuple_rgb(*tuple);
}

bool Walk::image()
{
    if (at_end() || !of_type(value(), type_ids::image)) return false;
    advance();
    return true;
}

std::optional<Cell> Walk::font()
{
    if (at_end()) return std::nullopt;
    std::optional<Cell> const object = of_type(value(), type_ids::object);
    if (object) advance();
    return object;
}

bool Walk::keyword(Word name)
{
    Cell const v = value();
    if (at_end() || cell::type_of(v) != type_ids::word || !is(v, name)) return false;
    advance();
    return true;
}

bool Walk::any_word()
{
    if (at_end() || cell::type_of(value()) != type_ids::word) return false;
    advance();
    return true;
}

std::optional<Cell> Walk::block()
{
    Cell const v = value();
    if (at_end() || cell::type_of(v) != type_ids::block) return std::nullopt;
    advance();
    return v;
}

bool Walk::matrix_target()
{
    Cell const v = value();
    if (at_end() || cell::type_of(v) != type_ids::lit_word || !(is(v, Word::pen) || is(v, Word::fill_pen)))
        return false;
    advance();
    return true;
}

std::uint32_t Walk::points(tui::DrawPoint* into, std::uint32_t most)
{
    std::uint32_t count = 0;
    while (count < most) {
        std::optional<tui::DrawPoint> const taken = point();
        if (!taken) break;
        // With into, it must have room for most points; with nullptr the points are only counted,
        // as at_least does with UINT32_MAX to count them all.
        if (into) into[count] = *taken;
        ++count;
    }
    return count;
}

}
