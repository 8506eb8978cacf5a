// The evaluator: blocks, expressions, words, set-words, paths and the infix lookahead.

#include "interpreter/evaluator.h"

#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/op.h"
#include "datatypes/runtime_words.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "interpreter/actions.h"
#include "interpreter/calls.h"
#include "interpreter/compiled.h"
#include "interpreter/fast_paths.h"
#include "interpreter/trace.h"
#include "runtime/collector.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/platform/environment.h"
#include "runtime/roots.h"
#include "runtime/services.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::interp {

EvaluatorState state;

namespace {

// The evaluator's own walks: a break, continue, return or exit made without an exception may come back
// out of them pending (stack::state.pending), the stacks already cut to its target. Each returns at once
// when it sees one; the public entries turn what is still pending into the exception.
void run_block(Cell const& block, bool return_result, bool from_program = false);
std::uint32_t expression(Code const& code, std::uint32_t position, Reading reading);
std::uint32_t infix_tail(Code const& code, std::uint32_t position, Cell* operand);

Cell const& body_word()
{
    return words::word_of(words::Word::body);
}

// Puts the current position back when a block's evaluation ends, however it ends: an error caught further
// out names its own code, and the expression that continues is named again by the block it stands in.
class PositionGuard {
public:
    PositionGuard()
        : m_saved(state.current_position)
    {
    }
    ~PositionGuard() { state.current_position = *m_saved; }
    PositionGuard(PositionGuard const&) = delete;
    PositionGuard& operator=(PositionGuard const&) = delete;

private:
    Rooted m_saved;
};

// Pops the top frame, its result stored as the caller's statement result (the top cut to base + 1).
void pop_frame_into_base()
{
    stack::pop_frame_return();
    stack::keep_first();
}

// Pops the top frame keeping its result as the caller's new top cell, or storing it in the caller's base.
void pop_frame_for(bool pushed)
{
    if (pushed)
        stack::pop_frame_keep();
    else
        pop_frame_into_base();
}

bool at_end(Code const& code, std::uint32_t position)
{
    return code.at_end(position);
}

Cell const& cell_at(Code const& code, std::uint32_t position)
{
    return code.at(position);
}

// The value of an expression: pushed as a new cell, or stored as the statement's result.
[[gnu::always_inline]] inline void produce(Cell const& value, bool pushed)
{
    if (pushed) {
        stack::push(value);
    } else {
        stack::set_only_result(value);
    }
}

void send(trace::Event event, Code const& code, std::uint32_t position, Cell const* reference, Cell const* value)
{
    trace::event(event, &code.series, static_cast<std::int32_t>(position), reference, value);
}

// The value a word names in the infix lookahead, or nullptr: only a bound word whose context has values
// can name an operator there, and looking never raises.
[[gnu::always_inline]] inline Cell const* peek_value(Cell const& word)
{
    if (word.word1 == no_node || word.word3 == word::unresolved) return nullptr;
    if (!context::has_values(word.word1)) return nullptr;
    return word::get_value(word);
}

// How deep plain operands may nest parens: one level, so that a paren found not to be plain has cost one
// short scan (it is looked at again when the lookahead meets it), and one that holds itself is never plain.
constexpr std::uint32_t plain_depth = 1;

bool plain_number(Cell const& operand, Cell& out, std::uint32_t depth);

[[gnu::always_inline]] inline bool is_number(TypeId type)
{
    return type == type_ids::integer || type == type_ids::float_;
}

// The op! a word names, as the infix lookahead sees it: nullptr for no cell (the end of the code), a cell
// that is no word, or a word that holds anything else.
[[gnu::always_inline]] inline Cell const* operator_at(Cell const* cell)
{
    if (!cell || cell::type_of(*cell) != type_ids::word) return nullptr;
    Cell const* value = peek_value(*cell);
    return value && cell::type_of(*value) == type_ids::op ? value : nullptr;
}

// Applies, left to right, the operators from `position` on while `left` (the running value) is a number
// (integer! or float!), the operator has a fast case that takes it and its right operand is a plain
// number; answers the position of the first operator it did not apply. Runs no code and allocates
// nothing, so it needs no frame: nothing in it can fail or be traced.
std::uint32_t fold_numbers(LiveCells const& code, std::uint32_t position, Cell& left, std::uint32_t depth)
{
    while (is_number(cell::type_of(left))) {
        Cell const* op_value = operator_at(code.peek(position));
        if (!op_value) break;
        Cell const* right_cell = code.peek(position + 1);
        Cell right;
        if (!right_cell || !plain_number(*right_cell, right, depth)) break;
        std::uint8_t const operation = fast::operation_code(*op_value);
        if (operation == 0 || !fast::apply_numbers(operation, left, right)) break;
        position += 2;
    }
    return position;
}

// The number an operand stands for when reading it runs no code and cannot fail: an integer! or float!
// literal, a word that holds one, or a paren whose whole content is one such operand followed by operators
// fold_numbers applies. False when the operand needs the full evaluation.
bool plain_number(Cell const& operand, Cell& out, std::uint32_t depth)
{
    switch (cell::type_of(operand)) {
    case type_ids::integer:
    case type_ids::float_:
        out = operand;
        return true;
    case type_ids::word: {
        Cell const* value = peek_value(operand);
        if (!value || !is_number(cell::type_of(*value))) return false;
        out = *value;
        return true;
    }
    case type_ids::paren: {
        if (depth >= plain_depth) return false;
        SeriesBuffer* const buffer = node::buffer(operand.word2);
        LiveCells const code { buffer->head_cell(), buffer->cell_count() };
        if (operand.word1 >= code.length) return false;
        Cell value;
        if (!plain_number(code.cells[operand.word1], value, depth + 1)) return false;
        if (fold_numbers(code, operand.word1 + 1, value, depth + 1) < code.length) return false;
        // Its last operator may have been a comparison: the operand is then no number.
        if (!is_number(cell::type_of(value))) return false;
        out = value;
        return true;
    }
    default:
        return false;
    }
}

// The value a set-word's first operand stands for when reading it runs no code and cannot fail: a plain
// integer, a word that holds a value that is neither unset! nor callable, or a literal of a type that
// evaluates to itself.
bool plain_value(Cell const& operand, Cell& out)
{
    switch (cell::type_of(operand)) {
    case type_ids::word: {
        Cell const* value = peek_value(operand);
        if (!value || !is_plain_held(*value)) return false;
        out = *value;
        return true;
    }
    case type_ids::paren:
        return plain_number(operand, out, 0);
    case type_ids::integer:
    case type_ids::float_:
    case type_ids::string:
    case type_ids::block:
    case type_ids::char_:
        out = operand;
        return true;
    default:
        return false;
    }
}

// A set-word's assignment. Outside objects (whose owners hear of changes) the value goes straight to
// the word's cached slot.
void assign(Cell& word, Cell const& value)
{
    NodeId const context = word.word1;
    if (word.word3 != word::unresolved && context != no_node && context::has_values(context)
        && context::kind_of(context) != context::Kind::Object) {
        *context::value_cell(context, word.word3) = value;
        return;
    }
    word::set(word, value);
}

// What a get-word reads when it holds a value (any but unset!), else nullptr. Out of line: most operands are
// words and literals.
[[gnu::noinline]] Cell const* plain_get_word(Cell const& get_word)
{
    Cell const* held = peek_value(get_word);
    return held && cell::type_of(*held) != type_ids::unset ? held : nullptr;
}

// The cell a plain first operand reads as, or nullptr when reading it needs the walk: a word holding a
// value that is neither unset! nor callable (its value cell), a get-word holding any value but unset!
// (`:value`, a function too), or a literal that evaluates to itself.
[[gnu::always_inline]] inline Cell const* plain_operand(Cell const& cell)
{
    switch (cell::type_of(cell)) {
    case type_ids::word: {
        Cell const* held = peek_value(cell);
        if (!held || !is_plain_held(*held)) return nullptr;
        return held;
    }
    case type_ids::integer:
    case type_ids::float_:
    case type_ids::string:
    case type_ids::block:
    case type_ids::char_:
        return &cell;
    default:
        return cell::type_of(cell) == type_ids::get_word ? plain_get_word(cell) : nullptr;
    }
}

// An operator's fast case applied to `value` and a paren read as plain_number reads it; false when the
// paren is not plain or the case does not take the two. Out of line, so that the operators' loop keeps its
// registers.
[[gnu::noinline]] bool apply_to_paren(std::uint8_t operation, Cell& value, Cell const& paren)
{
    Cell right;
    return plain_number(paren, right, 0) && fast::apply_numbers(operation, value, right);
}

// The operators of a plain expression, from the one at `position` (a word holding `op_value`), applied to
// `value` while each has a fast case between numbers and its right operand is a number literal, a word's
// number or a paren of such (plain_number). Answers the position after the last one, or 0 when the
// expression needs the walk.
[[gnu::noinline]] std::uint32_t plain_operators(
    Cell const* cells, std::uint32_t position, std::uint32_t length, Cell& value, Cell const* op_value)
{
    while (true) {
        if (!is_number(cell::type_of(value)) || position + 1 >= length) return 0;
        std::uint8_t const operation = fast::operation_code(*op_value);
        if (operation == 0) return 0;
        Cell const* right = &cells[position + 1];
        if (cell::type_of(*right) == type_ids::paren) {
            if (!apply_to_paren(operation, value, *right)) return 0;
        } else {
            if (cell::type_of(*right) == type_ids::word) right = peek_value(*right);
            if (!right || !is_number(cell::type_of(*right)) || !fast::apply_numbers(operation, value, *right)) return 0;
        }
        position += 2;
        if (position >= length || cell::type_of(cells[position]) != type_ids::word) return position;
        op_value = peek_value(cells[position]);
        if (!op_value || cell::type_of(*op_value) != type_ids::op) return position;
    }
}

// The value of the expression at `position`, infix lookahead included, when reading it runs no code and
// cannot fail: a word holding a value that is neither unset! nor callable, or a literal that evaluates to
// itself, then operators with a fast case between integers and an integer! literal or a word's integer!.
// Answers the position after it, `value` pointing at the result (the cell read, or `scratch` when an
// operator made it), or 0 when the expression needs the walk.
[[gnu::always_inline]] inline std::uint32_t plain_expression(
    Code const& code, std::uint32_t position, Cell& scratch, Cell const*& value)
{
    // Nothing below allocates: the cells stay where they are.
    auto const [cells, length] = code.live();
    if (position >= length) return 0;
    Cell const* const source = plain_operand(cells[position]);
    if (!source) return 0;
    ++position;
    value = source;
    // The infix lookahead: most operands are followed by no word (an argument block, the end of the code)
    // or by one that holds no operator (the next argument).
    if (position < length && cell::type_of(cells[position]) == type_ids::word) {
        Cell const* const op_value = peek_value(cells[position]);
        if (op_value && cell::type_of(*op_value) == type_ids::op) {
            scratch = *source;
            value = &scratch;
            return plain_operators(cells, position, length, scratch, op_value);
        }
    }
    return position;
}

// A short block or paren whose content from its index is one plain expression (`[n]`, `["NEEDLE "]`, `(n + 1)`)
// gives its value without a frame: reading it runs no code and cannot fail, so with tracing off nothing can
// tell the difference, and the position, library state and stacks end as the walk leaves them. False, with
// nothing done, for anything else.
[[gnu::noinline]] bool plain_short_block(Cell const& block, std::uint32_t length, bool pushed)
{
    Code const code { block, length };
    Cell scratch;
    Cell const* value = nullptr;
    if (plain_expression(code, block.word1, scratch, value) != length) return false;
    produce(*value, pushed);
    return true;
}

// What a block may hold to be read at once: a value alone, or also one operator on two values.
enum class ShortBlock : std::uint8_t { value, operation };

// Only the short ones are looked at: a value, or one operator on two for a branch, a paren or a function's
// body (a loop body of three cells is mostly a call). A longer block seldom is one plain expression, and
// finding that out would cost more than it saves. An empty block (`[]`, a branch or body left empty) gives
// unset! as its walk would, without the frame. Inline, so that a walk pays a few instructions for the look.
[[gnu::always_inline]] inline bool plain_block(Cell const& block, bool pushed, ShortBlock shape)
{
    bool const operation = shape == ShortBlock::operation;
    if (trace::state.on || !state.specialise) return false;
    std::uint32_t const length = node::buffer(block.word2)->cell_count();
    if (block.word1 >= length) {
        produce(cell::make(type_ids::unset), pushed);
        return true;
    }
    std::uint32_t const size = length - block.word1;
    if (size != 1 && !(operation && size == 3)) return false;
    return plain_short_block(block, length, pushed);
}

[[gnu::noinline]] void walk_block(Cell const& block, bool return_result);

// How a walk keeps its statements' values: in a block frame of its own; in a function's call frame (its body)
// or in no frame (a paren, a loop's body), with the base raised above the cells below instead. Those frames
// would be internal, so nothing but the frame count can tell. A loop's body is walked as a paren is; its walk
// is a function of its own so that the paren's stays where the expressions' walk calls it.
enum class Walk { Framed, Body, Paren, LoopBody };
template <Walk walk> void walk_framed(Cell const& block, bool return_result);

std::uint32_t finish_set_word(Code const& code, std::uint32_t position, bool pushed, Cell* base);

// `assigned` tells a plain assignment, after which no operator follows: the word at the position answered
// was found holding none, and the value stored is no op!, so storing it cannot have made one.
std::uint32_t eval_set_word(Code const& code, std::uint32_t position, bool pushed, bool& assigned)
{
    // A plain expression (`i: i + 1`, `x: y`) is read and assigned without a frame: nothing in it can fail,
    // run code or allocate, so no error report, trace or collection can see the difference.
    if (!trace::state.on && state.specialise) {
        // Nothing allocates until the frame is pushed: the cells and the slot stay where they are.
        LiveCells const cells = code.live();
        Cell const* first = cells.peek(position + 1);
        Cell value;
        Cell* slot = nullptr;
        bool field = false;
        if (first && plain_value(*first, value) && (slot = direct_slot(cells.cells[position], field))) {
            std::uint32_t const after
                = is_number(cell::type_of(value)) ? fold_numbers(cells, position + 2, value, 0) : position + 2;
            if (!operator_at(cells.peek(after))) {
                *slot = value;
                if (field) {
                    Cell const& word = cells.cells[position];
                    context::mark_changed(word.word1, word.word3);
                }
                produce(value, pushed);
                assigned = true;
                return after;
            }
            // The plain part stands as the left operand it would have been; the rest runs in the frame.
            Cell const set_word = cell_at(code, position);
            stack::push_native_frame_eval(set_word);
            Cell* const base = stack::push(set_word);
            stack::push(value);
            position = infix_tail(code, after, base + 1);
            return finish_set_word(code, position, pushed, base);
        }
    }
    Cell const set_word = cell_at(code, position);
    stack::push_native_frame_eval(set_word);
    // The frame's first cell keeps the word: the collector rewrites it there if its context moves while
    // the value is evaluated.
    Cell* const base = stack::push(set_word);
    ++position;
    if (at_end(code, position)) fire_error(err::script::need_value, base);
    position = expression(code, position, as_argument);
    return finish_set_word(code, position, pushed, base);
}

// The set-word's value is at base[1], the word at base[0], in its own frame: the assignment.
std::uint32_t finish_set_word(Code const& code, std::uint32_t position, bool pushed, Cell* base)
{
    if (stack::has_pending()) return position;
    if (trace::state.on) send(trace::set, code, position, base, base + 1);
    if (cell::type_of(base[1]) == type_ids::unset) fire_error(err::script::need_value, base);
    assign(base[0], base[1]);
    base[0] = base[1];
    stack::keep_first();
    pop_frame_for(pushed);
    return position;
}

std::uint32_t eval_set_path(Code const& code, std::uint32_t position, bool pushed)
{
    Cell const path = cell_at(code, position);
    Rooted kept(path);
    ++position;
    if (at_end(code, position)) fire_error(err::script::need_value, &*kept);
    stack::push_native_frame_eval(words::word_of(words::Word::set_path));
    position = expression(code, position, as_argument);
    if (stack::has_pending()) return position;
    if (trace::state.on) send(trace::set, code, position, &*kept, stack::state.base);
    eval_path(*kept, code, code.end, { .mode = PathMode::Set });
    if (stack::has_pending()) return position;
    stack::keep_first();
    pop_frame_for(pushed);
    return position;
}

// A paren is a block evaluated in place: its value pushed, or stored as the statement's result.
void eval_paren(Cell const& paren, bool pushed)
{
    if (!plain_block(paren, pushed, ShortBlock::operation)) walk_framed<Walk::Paren>(paren, !pushed);
}

std::uint32_t call_at(Cell const& function, Code const& code, std::uint32_t position, Cell const* name, bool pushed)
{
    return call_from_code(function, code, position, name, pushed);
}

// The operator word at `position` and its left operand at `operand` (the entry top of the expression):
// the call's first argument is that cell; the result replaces it.
[[gnu::noinline]] std::uint32_t apply_operator(
    Code const& code, std::uint32_t position, Cell* operand, Cell const& given_op)
{
    Cell op_value = given_op;
    if (trace::state.on) {
        Cell const fetched = cell_at(code, position);
        send(trace::fetch, code, position, nullptr, &fetched);
        // The tracer may have moved what the operator refers to: read it again.
        Cell const* again = peek_value(cell_at(code, position));
        if (again && cell::type_of(*again) == type_ids::op) op_value = *again;
    }
    Cell const word = cell_at(code, position);
    stack::cut_to(operand + 1);
    ++position;
    Cell const function = unwrap_op(op_value);
    CallSite const site { .code = code,
        .position = position,
        .path = nullptr,
        .path_rest = 0,
        .name = &word,
        .mode = call_evaluate,
        .infix = true,
        .pushed = true };
    return call_by_type(function, site);
}

// An operator with a fast case (`operation`) after a number left operand at `operand` (the top cell),
// tracing off, whose right operand is not plain: the operand is evaluated in a frame named by the operator,
// as the operator's call would evaluate it (an error in it names the operator), then the case is applied
// in place when it takes the two; else the operator's own call takes both operands from the stack. Answers
// the position after the right operand, or 0 with nothing done when there is none (the call reports it).
[[gnu::noinline]] std::uint32_t apply_number_operator(
    Code const& code, std::uint32_t position, Cell* operand, Cell const& op_value, std::uint8_t operation)
{
    if (at_end(code, position + 1)) return 0;
    // The operand's evaluation may move the operator's record and spec: the function is kept rooted.
    Rooted function(Cell { op::wrapped_type(op_value), op_value.word1, op_value.word2, op_value.word3 });
    Rooted name(cell_at(code, position));
    stack::cut_to(operand);
    stack::push_native_frame_eval(*name);
    stack::take_back(1);
    std::uint32_t const after = expression(code, position + 1, as_right_operand);
    if (stack::has_pending()) return after;
    Cell* const base = stack::state.base;
    if (fast::apply_numbers(operation, base[0], base[1])) {
        stack::pop_frame_keep();
        return after;
    }
    // Both operands go back on the stack, where the operator's own call takes them.
    Cell const right = base[1];
    stack::pop_frame_keep();
    stack::push(right);
    call_pushed(*function, *name);
    return after;
}

std::uint32_t eval_word(Code const& code, std::uint32_t position, Cell const& word, bool pushed)
{
    Cell const* value = word::get_value(word);
    switch (cell::type_of(*value)) {
    case type_ids::unset: {
        Cell const named = word;
        fire_error(err::script::no_value, &named);
    }
    case type_ids::native:
    case type_ids::action:
    case type_ids::function:
    case type_ids::routine: {
        Cell const function = *value;
        Cell const name = word;
        return call_at(function, code, position + 1, &name, pushed);
    }
    case type_ids::op: {
        Cell const named = word;
        fire_error(err::script::no_op_arg, &named);
    }
    default:
        if (trace::state.on) {
            Cell const produced = *value;
            produce(produced, pushed);
            send(trace::push, code, position, nullptr, &produced);
        } else {
            produce(*value, pushed);
        }
        return position + 1;
    }
}

bool is_system_issue(Cell const& issue)
{
    SymbolId const symbol = symbol::resolve(issue.word2);
    return symbol == symbol::resolve(words::symbol_of(words::Symbol::system))
        || symbol == symbol::resolve(words::symbol_of(words::Symbol::system_global));
}

}

void init()
{
    state = EvaluatorState {};
    auto const walk_only = platform::get_env("XOL_NO_COMPILE");
    state.specialise = !walk_only || walk_only->empty() || *walk_only == "0";
    gc::add_root(&state.current_position);
    compiled::init();
}

void eval_block_dropped(Cell const& block)
{
    eval_block(block, false);
    stack::pop(1);
}

// The lexer's callbacks run as the word <lexer-callback>; the input argument goes back as the callback
// left it (it may move the input's index).
Cell call_lexer_callback(Cell const& given, Cell* arguments, std::uint32_t count)
{
    Rooted callback(given);
    Cell* const saved_top = stack::state.top;
    stack::push_call_frame(words::word_of(words::Word::lexer_callback), function::context_of(*callback));
    Cell* const base = stack::state.base;
    for (std::uint32_t i = 0; i < count; ++i) stack::push(arguments[i]);
    call_function(*callback, context::global(), words::word_of(words::Word::lexer_callback), 0);
    Cell const result = *base;
    // The first cell now holds the result; the others are the arguments as the callback left them.
    for (std::uint32_t i = 1; i < count; ++i) arguments[i] = base[i];
    stack::pop_frame_keep_restore();
    stack::cut_to(saved_top);
    return result;
}

Cell callback_body(Cell const& callback)
{
    TypeId const type = cell::type_of(callback);
    if (type != type_ids::function && type != type_ids::routine) return cell::make(type_ids::none);
    return function::record_cell(callback, function::body_cell);
}

namespace {

void run_block(Cell const& block, bool return_result, bool from_program)
{
    if (plain_block(block, !return_result, ShortBlock::value)) return;
    // A block of the user's code that a native runs as code again and again (do, try, switch...) runs from
    // its program, as a loop's body does: the block frame it stands for is internal, and the value lands in
    // the base as that frame leaves it. The library's own (start-up runs many once or twice) are walked.
    if (from_program && return_result && state.specialise && !series::library_state.running
        && compiled::run_loop_body(block))
        return;
    walk_block(block, return_result);
}

// Counts a walk without a frame of its own towards the frame limit, however the walk ends.
class Frameless {
public:
    explicit Frameless(bool counted)
        : m_counted(counted)
    {
        if (counted) stack::enter_frameless();
    }
    ~Frameless()
    {
        if (m_counted) stack::leave_frameless();
    }
    Frameless(Frameless const&) = delete;
    Frameless& operator=(Frameless const&) = delete;

private:
    bool m_counted;
};

// A paren or a loop's body takes no frame with tracing off where its code is the library's as the code
// around it is (a return in it is then read as written in the same code, as its frame would tell).
template <Walk walk> [[gnu::noinline]] void walk_framed(Cell const& block, bool return_result)
{
    ++state.runs;
    Rooted series(block);
    PositionGuard const guard;
    // The library's blocks leave the position to the user's code that called them, and send no events.
    bool const library = (node::buffer(series->word2)->flags & series_flags::library) != 0;
    bool const framed = walk == Walk::Framed
        || ((walk == Walk::Paren || walk == Walk::LoopBody)
            && (trace::state.on || library != series::library_state.running));
    trace::LibraryScope const quiet(library);
    std::uint32_t const length = node::buffer(series->word2)->cell_count();
    std::uint32_t position = series->word1 < length ? series->word1 : length;
    Code const code { *series, length };
    Cell* const own = stack::state.base;
    Frameless const counted(!framed);
    if (framed) {
        stack::push_block_frame(body_word());
        if (library) stack::flag_top_frame_library();
    } else {
        // A body's call frame is marked as the library's already when the body is.
        stack::raise_base();
    }
    if (trace::state.on) send(trace::enter, code, position, nullptr, nullptr);
    if (at_end(code, position)) {
        stack::set_only_result(cell::make(type_ids::unset));
    } else {
        while (true) {
            if (!library) state.current_position = Cell { series->header, position, series->word2, series->word3 };
            position = expression(code, position, as_statement);
            if (stack::has_pending()) return;
            if (at_end(code, position)) break;
            stack::drop_arguments();
        }
    }
    if (trace::state.on) send(trace::exit, code, code.end, nullptr, stack::state.base);
    if (framed)
        pop_frame_for(!return_result);
    else if (!return_result)
        stack::lower_base_keep(own);
    else
        stack::lower_base(own);
}

void walk_block(Cell const& block, bool return_result)
{
    walk_framed<Walk::Framed>(block, return_result);
}

// run_block without a block frame of its own: the statements' values land in the current frame's base.
// Only for natives done with their arguments, whose base the last value becomes (if, either). The frame is
// internal, so no error report, trace or `stack` walk names it; with tracing on the block takes run_block,
// whose enter and exit events the tracer hears.
[[gnu::noinline]] void walk_in_place(Cell const& block);

void run_in_place(Cell const& block)
{
    if (trace::state.on) {
        walk_block(block, true);
        return;
    }
    if (!plain_block(block, false, ShortBlock::operation)) walk_in_place(block);
}

void walk_in_place(Cell const& block)
{
    ++state.runs;
    Rooted series(block);
    PositionGuard const guard;
    bool const library = (node::buffer(series->word2)->flags & series_flags::library) != 0;
    trace::LibraryScope const quiet(library);
    std::uint32_t const length = node::buffer(series->word2)->cell_count();
    std::uint32_t position = series->word1 < length ? series->word1 : length;
    Code const code { *series, length };
    if (at_end(code, position)) {
        stack::set_only_result(cell::make(type_ids::unset));
        return;
    }
    while (true) {
        // The block is kept in `series`: the arguments it came from may be overwritten from here on.
        stack::drop_arguments();
        if (!library) state.current_position = Cell { series->header, position, series->word2, series->word3 };
        position = expression(code, position, as_statement);
        if (stack::has_pending()) return;
        if (at_end(code, position)) break;
    }
}

// The integer! or float! cell a right operand reads as when it is plain (a number literal, a word holding a
// number, a paren as plain_number reads it, whose value is made in `scratch`), or nullptr. A word's value
// and a literal are looked at without a call.
[[gnu::always_inline]] inline Cell const* plain_right(Cell const* operand, Cell& scratch)
{
    if (!operand) return nullptr;
    switch (cell::type_of(*operand)) {
    case type_ids::integer:
    case type_ids::float_:
        return operand;
    case type_ids::word: {
        Cell const* value = peek_value(*operand);
        if (!value) return nullptr;
        TypeId const type = cell::type_of(*value);
        return type == type_ids::integer || type == type_ids::float_ ? value : nullptr;
    }
    case type_ids::paren:
        return plain_number(*operand, scratch, 0) ? &scratch : nullptr;
    default:
        return nullptr;
    }
}

// One operator of the infix lookahead: the word at `position`, which holds the op! at `value`, applied to
// the left operand at `operand` (the top cell) and its right operand; answers the position after it.
[[gnu::always_inline]] inline std::uint32_t apply_one_operator(
    Code const& code, std::uint32_t position, Cell* operand, Cell const* value)
{
    TypeId const left_type = cell::type_of(*operand);
    if (!trace::state.on && state.specialise && (left_type == type_ids::integer || left_type == type_ids::float_)) {
        std::uint8_t const operation = fast::operation_code(*value);
        if (operation != 0) {
            // On a plain right operand the case is applied without evaluating anything.
            Cell right;
            Cell const* plain = plain_right(code.peek(position + 1), right);
            if (plain && fast::apply_numbers(operation, *operand, *plain)) {
                stack::cut_to(operand + 1);
                return position + 2;
            }
            // A float! left operand is checked before the right one is read: only the operators whose first
            // argument takes it come here.
            if (left_type == type_ids::integer || fast::takes_floats(operation)) {
                Cell const op_value = *value;
                std::uint32_t const after = apply_number_operator(code, position, operand, op_value, operation);
                if (after != 0) return after;
            }
        }
    }
    Cell const op_value = *value;
    return apply_operator(code, position, operand, op_value);
}

// The infix lookahead from the word at `position`, which holds the op! at `value`: applies it and the
// operators that follow, left to right, to the left operand at `operand`; answers the position after the
// last one.
[[gnu::noinline]] std::uint32_t apply_infix(Code const& code, std::uint32_t position, Cell* operand, Cell const* value)
{
    while (true) {
        position = apply_one_operator(code, position, operand, value);
        if (stack::has_pending()) return position;
        value = operator_at(code.peek(position));
        if (!value) return position;
    }
}

// The infix lookahead: applies the operators that follow, left to right, to the left operand at `operand`
// (the top cell); answers the position after the last one.
std::uint32_t infix_tail(Code const& code, std::uint32_t position, Cell* operand)
{
    Cell const* const value = operator_at(code.peek(position));
    return value ? apply_infix(code, position, operand, value) : position;
}

// What follows an expression's own value: the infix lookahead (not for an operator's right operand) and
// the trace event of a statement.
[[gnu::always_inline]] inline std::uint32_t expression_tail(
    Code const& code, std::uint32_t position, Reading reading, Cell* entry_top)
{
    if (stack::has_pending()) return position;
    bool const pushed = reading.pushed;
    if (!reading.prefix) {
        // The left operand sits where the expression began: pushed there, or stored in the base cell.
        // Most expressions are followed by no word, or by one that starts the next expression: the
        // lookahead is entered only for an operator.
        if (Cell const* const value = operator_at(code.peek(position))) {
            position = apply_infix(code, position, pushed ? entry_top : stack::state.base, value);
            if (stack::has_pending()) return position;
        }
    }
    if (!pushed && trace::state.on) send(trace::expr, code, position, nullptr, stack::state.base);
    return position;
}

// A word naming a function, tracing off: its call, as eval_word makes it, and what follows.
[[gnu::noinline]] std::uint32_t call_word(
    Code const& code, std::uint32_t position, Cell const function, Reading reading)
{
    Cell* const entry_top = stack::state.top;
    Cell const name = cell_at(code, position);
    position = call_at(function, code, position + 1, &name, reading.pushed);
    return expression_tail(code, position, reading, entry_top);
}

// A word holding a value, tracing off: the value, and what follows. Out of line and given the reading
// whole, so that expression's way to a call stays as short as without it.
[[gnu::noipa]] std::uint32_t word_value(Code const& code, std::uint32_t position, Cell const& value, Reading reading)
{
    Cell* const entry_top = stack::state.top;
    produce(value, reading.pushed);
    return expression_tail(code, position + 1, reading, entry_top);
}

[[gnu::noinline]] std::uint32_t general_expression(Code const& code, std::uint32_t position, Reading reading);

// A set-word, tracing off: its assignment, and what follows unless it was a plain one. Out of line and
// given the reading whole, as word_value is.
[[gnu::noipa]] std::uint32_t set_word_expression(Code const& code, std::uint32_t position, Reading reading)
{
    Cell* const entry_top = stack::state.top;
    bool assigned = false;
    position = eval_set_word(code, position, reading.pushed, assigned);
    return assigned ? position : expression_tail(code, position, reading, entry_top);
}

// A set-path, tracing off: its assignment, and what follows. Out of line and given the reading whole, as
// word_value is.
[[gnu::noipa]] std::uint32_t set_path_expression(Code const& code, std::uint32_t position, Reading reading)
{
    Cell* const entry_top = stack::state.top;
    position = eval_set_path(code, position, reading.pushed);
    return expression_tail(code, position, reading, entry_top);
}

// A path, tracing off: its value or its call, and what follows. Out of line and given the reading whole, as
// word_value is.
[[gnu::noipa]] std::uint32_t path_expression(Code const& code, std::uint32_t position, Reading reading)
{
    Cell* const entry_top = stack::state.top;
    Cell const path = cell_at(code, position);
    position = eval_path(path, code, position + 1, { .mode = PathMode::Evaluate, .pushed = reading.pushed });
    return expression_tail(code, position, reading, entry_top);
}

// The commonest expressions, with tracing off: a word naming a function or holding a value (the call, or
// the value and what follows it, with the word looked up once), a set-word, a path and a set-path, each
// taken to its own step without the general one's set-up. The other kinds take the general step.
std::uint32_t expression(Code const& code, std::uint32_t position, Reading reading)
{
    if (!trace::state.on) {
        Cell const& current = cell_at(code, position);
        if (cell::type_of(current) == type_ids::word) {
            Cell const* value = peek_value(current);
            if (value) {
                switch (cell::type_of(*value)) {
                case type_ids::native:
                case type_ids::action:
                case type_ids::function:
                case type_ids::routine:
                    return call_word(code, position, *value, reading);
                case type_ids::unset:
                case type_ids::op:
                    break;
                default:
                    return word_value(code, position, *value, reading);
                }
            }
        } else if (cell::type_of(current) == type_ids::set_word) {
            return set_word_expression(code, position, reading);
        } else if (cell::type_of(current) == type_ids::path) {
            return path_expression(code, position, reading);
        } else if (cell::type_of(current) == type_ids::set_path) {
            return set_path_expression(code, position, reading);
        }
    }
    return general_expression(code, position, reading);
}

std::uint32_t general_expression(Code const& code, std::uint32_t position, Reading reading)
{
    bool const pushed = reading.pushed;
    Cell* const entry_top = stack::state.top;
    if (trace::state.on) {
        Cell const fetched = cell_at(code, position);
        send(trace::fetch, code, position, nullptr, &fetched);
    }
    // Read again after every call that may allocate.
    Cell const& current = cell_at(code, position);
    switch (cell::type_of(current)) {
    case type_ids::word:
        position = eval_word(code, position, current, pushed);
        break;
    case type_ids::set_word: {
        bool assigned = false;
        position = eval_set_word(code, position, pushed, assigned);
        break;
    }
    case type_ids::paren: {
        Cell const paren = current;
        eval_paren(paren, pushed);
        ++position;
        break;
    }
    case type_ids::get_word: {
        Cell const* value = word::get_value(current);
        produce(*value, pushed);
        ++position;
        break;
    }
    case type_ids::lit_word: {
        Cell const word { type_ids::word, current.word1, current.word2, current.word3 };
        produce(word, pushed);
        ++position;
        break;
    }
    case type_ids::set_path:
        position = eval_set_path(code, position, pushed);
        break;
    case type_ids::path: {
        Cell const path = current;
        position = eval_path(path, code, position + 1, { .mode = PathMode::Evaluate, .pushed = pushed });
        break;
    }
    case type_ids::get_path: {
        Cell const path = current;
        position = eval_path(path, code, position + 1, { .mode = PathMode::Get, .pushed = pushed });
        break;
    }
    case type_ids::lit_path: {
        Cell const path { type_ids::path, current.word1, current.word2, 0 };
        produce(path, pushed);
        ++position;
        break;
    }
    case type_ids::op:
        fire_error(err::internal::not_done);
    case type_ids::native:
    case type_ids::action:
    case type_ids::function:
    case type_ids::routine: {
        Cell const function = current;
        if (reading.passive) {
            produce(function, pushed);
            ++position;
        } else {
            position = call_at(function, code, position + 1, nullptr, pushed);
        }
        break;
    }
    case type_ids::issue:
        if (!at_end(code, position + 1) && cell::type_of(cell_at(code, position + 1)) == type_ids::block
            && is_system_issue(current))
            fire_error(err::internal::xol_system);
        [[fallthrough]];
    default: {
        Cell const value = current;
        produce(value, pushed);
        if (trace::state.on) send(trace::push, code, position, nullptr, &value);
        ++position;
        break;
    }
    }
    return expression_tail(code, position, reading, entry_top);
}

}

// ---- The public entries: nothing comes back out of them pending.

void eval_block(Cell const& block, bool return_result)
{
    run_block(block, return_result, true);
    if (stack::has_pending()) stack::rethrow_pending();
}

void eval_block_deferred(Cell const& block, bool return_result)
{
    run_block(block, return_result);
}

void eval_branch_deferred(Cell const& block)
{
    run_in_place(block);
}

// A loop body without a program: a short one read at once, any other walked in no block frame.
static void walk_loop_body(Cell const& block)
{
    if (!plain_block(block, false, ShortBlock::value)) walk_framed<Walk::LoopBody>(block, true);
}

void eval_loop_body_deferred(Cell const& block)
{
    if (state.specialise && compiled::run_loop_body(block)) return;
    walk_loop_body(block);
}

void eval_loop_body_times(
    Cell const& block, std::int32_t times, bool (*advance)(void*), void* data, std::int32_t& begun)
{
    begun = 1;
    if (state.specialise && compiled::run_loop_body_times(block, times, advance, data, begun)) return;
    walk_loop_body(block);
}

void eval_body_deferred(Cell const& block)
{
    if (state.specialise && compiled::run_body(block)) return;
    if (!plain_block(block, false, ShortBlock::operation)) walk_framed<Walk::Body>(block, true);
}

std::uint32_t eval_next(Code const& code, std::uint32_t position, bool pushed)
{
    // An expression whose reading runs no code and cannot fail (`a`, `x > 1`, `"text"`) takes no frame:
    // nothing could tell it was there.
    if (!trace::state.on && state.specialise) {
        Cell scratch;
        Cell const* value = nullptr;
        std::uint32_t const after = plain_expression(code, position, scratch, value);
        if (after != 0) {
            produce(*value, pushed);
            return after;
        }
    }
    stack::push_native_frame_eval(body_word());
    position = expression(code, position, as_statement);
    if (stack::has_pending()) stack::rethrow_pending();
    pop_frame_for(pushed);
    return position;
}

std::uint32_t eval_next_at(Cell const& given)
{
    Rooted series(given);
    std::uint32_t const length = node::buffer(series->word2)->cell_count();
    if (series->word1 >= length) {
        stack::set_only_result(cell::make(type_ids::unset));
        return series->word1;
    }
    Code const code { *series, length };
    return eval_next(code, series->word1, false);
}

bool plain_branch_value(Cell const& block, Cell& value)
{
    if (trace::state.on || !state.specialise) return false;
    std::uint32_t const length = node::buffer(block.word2)->cell_count();
    std::uint32_t const size = length - block.word1;
    if (block.word1 >= length || (size != 1 && size != 3)) return false;
    Code const code { block, length };
    Cell scratch;
    Cell const* read = nullptr;
    if (plain_expression(code, block.word1, scratch, read) != length) return false;
    value = *read;
    return true;
}

std::uint32_t push_plain(Code const& code, std::uint32_t position)
{
    if (!state.specialise) return 0;
    Cell scratch;
    Cell const* value = nullptr;
    std::uint32_t const after = plain_expression(code, position, scratch, value);
    if (after != 0) stack::push(*value);
    return after;
}

std::uint32_t eval_expression_deferred(Code const& code, std::uint32_t position, Reading reading)
{
    return expression(code, position, reading);
}

std::uint32_t eval_expression_tail(Code const& code, std::uint32_t position, Reading reading, Cell* entry_top)
{
    return expression_tail(code, position, reading, entry_top);
}

std::uint32_t eval_set_word_finish(Code const& code, std::uint32_t position, Cell* base)
{
    return finish_set_word(code, position, true, base);
}

Cell* direct_slot(Cell const& word, bool& field)
{
    NodeId const context = word.word1;
    if (word.word3 == word::unresolved || context == no_node || !context::has_values(context)) return nullptr;
    field = context::kind_of(context) == context::Kind::Object;
    if (field && context::owner_hears_changes(context)) return nullptr;
    return context::value_cell(context, word.word3);
}

std::uint32_t eval_infix_deferred(Code const& code, std::uint32_t position, Cell* operand, Cell const& op_value)
{
    return apply_infix(code, position, operand, &op_value);
}

}
