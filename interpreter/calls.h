// Calls of function values: natives, actions, functions and routines, with their arguments fetched from the
// code that follows (evaluated, literal or quoted), checked against the typesets of their spec, and their
// refinements taken from a path or from apply's values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "datatypes/function.h"
#include "datatypes/symbol.h"
#include "datatypes/typeset.h"
#include "interpreter/evaluator.h"
#include "runtime/cell.h"

namespace xol::interp {

// How the values after a function are read as its arguments.
enum CallMode : std::uint32_t {
    call_evaluate = 0, // the following expressions; refinements come from a path
    call_apply_all = 1, // apply/all: every argument and refinement in spec order
    call_apply_named = 2, // apply: mandatory arguments, then named refinements
    call_safer = 4, // with apply's modes: each argument from exactly one cell
};

// One call as the evaluator hands it over.
struct CallSite {
    Code const& code; // where the arguments are read
    std::uint32_t position; // the first argument's position
    Cell const* path; // the path the function was reached through (its refinements); nullptr when none
    std::uint32_t path_rest; // in `path`, the index of the first refinement element
    Cell const* name; // the word that named the function; nullptr for a literal function value
    std::uint32_t mode; // CallMode bits
    bool infix; // the first argument is already on the stack
    bool pushed; // the result is pushed, else stored in the caller's arguments base
};

// Calls any function value; answers the position after its arguments. May allocate.
std::uint32_t call_by_type(Cell const& function, CallSite const& site);

// call_by_type for a call from code by a word or a literal function value (`name` nullptr), without a
// refinement path: with tracing off, a callable whose shape is simple goes to its call at once. May allocate.
std::uint32_t call_from_code(
    Cell const& function, Code const& code, std::uint32_t position, Cell const* name, bool pushed);

// The call shape a function value keeps once built (build_call_shape); 0 while not known.
inline std::uint32_t known_shape(Cell const& function)
{
    Cell const& cached = function::record_cell(function, 1);
    return cell::type_of(cached) == type_ids::block ? cached.word3 : 0;
}

// ---- What compiled bodies share with the calls from code (compiled.cpp) ----

// Script expect-arg for the evaluated argument numbered `slot` of `function` called as `name`.
[[noreturn]] void fire_argument_type(Cell const& function, Cell const& name, TypeId type, std::uint32_t slot);
// What a function's slots after its leading arguments hold as its body begins (its refinements unused, its
// locals none), pushed: `shape` is its call shape.
void push_trailing(Cell const& function, std::uint32_t shape);
// A call from code without a refinement path, of call shape `shape`, whose frame, pushed after the function
// value at `slot`, holds its first `fetched` arguments, checked: the others are read by the walk from
// `position` (or fetched unevaluated, by their kind) and checked, the slots after them filled, the
// function run; its result takes the function value's place, the new top cell. `name` is rooted by the
// caller. Answers the position after the arguments. May allocate.
std::uint32_t finish_call_from(
    Cell* slot, Cell const& name, Code const& code, std::uint32_t position, std::uint32_t shape, std::uint32_t fetched);

// The call of the native, action or routine at `slot` whose frame holds all its arguments, checked, and no
// refinement: it runs, and its result takes the value's place, the new top cell. False when a transfer is
// pending. May allocate.
bool run_built_in_call(Cell* slot);
// The same for a native or action called through a refinement path: `refinements` holds, by ordinal, where
// each refinement's arguments begin among the arguments (-1 for one not used).
bool run_built_in_call(Cell* slot, std::int32_t const* refinements);

// Where a refinement stands: its entry among a function's descriptors, and its slot among the spec's
// arguments and refinements (a function's cells, which errors name an argument by).
struct RefinementPlace {
    std::uint32_t entry;
    std::uint32_t slot;
};
// An argument of a native's or action's call through a refinement path (`copy/part s 2`), in the order the
// call reads them (its leading arguments, then those of each refinement the path names): its descriptor
// entry, and its slot among the spec's arguments and refinements (which errors name it by).
struct RefinedArgument {
    std::uint32_t entry;
    std::uint32_t slot;
    bool operator==(RefinedArgument const&) const = default;
};

// Calls a native or action whose arguments are already the top cells of the value stack (an operator whose
// right operand was evaluated ahead); checks their types, and leaves the result in place of the first.
// May allocate.
void call_pushed(Cell const& function, Cell const& name);

// An operator's function, a native, action or function! taking two evaluated arguments (see
// takes_two_operands), called with tracing off on the left operand, the top cell, and `right`, a value read
// ahead that ran no code: as the walk's lookahead calls it, the left operand is the frame's first cell, whose
// place the result takes. `code` and `position` are where the operator stands. Answers false when a transfer
// is pending. May allocate.
bool call_operator_on(
    Cell const& function, Cell const& name, Cell const& right, Code const& code, std::uint32_t position);

// Runs a function! whose arguments (and locals) the caller pushed after pushing a function call frame
// (stack::push_call_frame) for it; slots the caller did not push are filled (false for refinements, none!
// otherwise) before the body runs. The result is left in the frame's base cell. `event_mask` limits
// tracing during the call (0: no limit). May allocate.
void call_function(Cell const& function, NodeId object_context, Cell const& name, std::uint32_t event_mask);

// The argument descriptor block of a function value, built from its spec on first use and cached in its
// record. May allocate.
Cell descriptors(Cell const& function);

// The shape of a call from code without a refinement path (built with the descriptors): known once built;
// simple when the entries before the first refinement or locals count are all evaluated arguments (or the
// result's type); whether any entry follows them; for a function! whose only later entry is its locals
// count, that count (so a call pushes the locals without reading the descriptors again), and whether its
// leading arguments all take any value but unset! (so a value read in place needs no check); the number of
// those leading entries. Sets `descriptor_node` to the descriptors' node. May allocate (the first time).
inline constexpr std::uint32_t call_shape_known = 0x80000000;
inline constexpr std::uint32_t call_shape_simple = 0x40000000;
inline constexpr std::uint32_t call_shape_trailing = 0x20000000; // refinements or locals follow
inline constexpr std::uint32_t call_shape_locals_only = 0x10000000; // what follows is the locals count alone
// function! only: every leading argument takes every type but perhaps unset!
inline constexpr std::uint32_t call_shape_unchecked = 0x08000000;
inline constexpr std::uint32_t call_shape_locals_shift = 16;
inline constexpr std::uint32_t call_shape_locals_mask = 0x7FF; // after the shift
inline constexpr std::uint32_t call_shape_leading_mask = 0xFFFF;
std::uint32_t build_call_shape(Cell const& function, NodeId& descriptor_node);
// Inline for the known shape, read at every call.
inline std::uint32_t call_shape(Cell const& function, NodeId& descriptor_node)
{
    Cell const& cached = function::record_cell(function, 1);
    if (cell::type_of(cached) == type_ids::block && cached.word3 != 0) {
        descriptor_node = cached.word2;
        return cached.word3;
    }
    return build_call_shape(function, descriptor_node);
}

// The descriptors of a function value whose call shape is known: valid until the next call that may allocate.
inline Cell const* known_descriptors(Cell const& function)
{
    return node::buffer(function::record_cell(function, 1).word2)->head_cell();
}

// native! and action!: the built-in callables, whose refinements arrive as positions.
inline bool is_native_like(TypeId type)
{
    return type == type_ids::native || type == type_ids::action;
}
// The most refinements a built-in callable may have (the built-ins have at most 11).
inline constexpr std::int32_t max_native_refinements = 16;

// A call through a path of refinement words (`copy/part s 2`, `f/only x`) as a program reads it: its
// arguments in the order the call reads them, its leading ones first. A native's or action's refinements
// arrive as where each one's arguments begin among them, by ordinal. A function!'s frame holds its leading
// arguments, then `trailing` cells as an unused refinement leaves them (the refinements' flags and
// arguments, the locals): the flags at `flags` are switched on, and each refinement argument, read above
// them, is checked and moved into its slot, as the walk's call fills the frame.
struct RefinedSite {
    std::vector<RefinedArgument> arguments;
    std::array<std::int32_t, max_native_refinements> refinements;
    std::uint32_t leading = 0;
    std::uint32_t trailing = 0;
    std::vector<std::uint32_t> flags;
    bool operator==(RefinedSite const&) const = default;
};

// finish_call_from for such a call, whose frame holds its first `fetched` arguments, checked (and for a
// function!, its trailing cells once `fetched` passes its leading arguments).
std::uint32_t finish_refined_call_from(Cell* slot, Cell const& name, Code const& code, std::uint32_t position,
    RefinedSite const& site, std::uint32_t fetched);
// A function!'s trailing cells, its leading arguments read: the flags of the refinements named switched on.
void push_refined_trailing(Cell const& function, RefinedSite const& site);
// The argument numbered `index` of such a call, just read onto the top: checked, and a function!'s
// refinement argument moved into its slot.
void take_refined_argument(Cell const& function, Cell const& name, RefinedSite const& site, std::uint32_t index);
// The call of the function! at `slot` whose frame is filled: its body runs, its result takes its place.
std::uint32_t run_filled_function(Cell* slot, Cell const& name, Code const& code, std::uint32_t position);

// Descriptor entries: typesets whose header bits 20-21 hold the argument kind.
enum class ArgumentKind : std::uint32_t { Evaluated = 0, Literal = 1, Quoted = 2, NotFetched = 3 };
inline constexpr std::uint32_t argument_kind_shift = 20;
inline ArgumentKind argument_kind(Cell const& entry)
{
    return static_cast<ArgumentKind>((entry.header >> argument_kind_shift) & 3);
}

// Whether an argument of descriptor entry `entry` may be left out at the end of the code: a quoted one that
// takes unset!, which it then is.
inline bool may_be_left_out(Cell const& entry)
{
    return argument_kind(entry) == ArgumentKind::Quoted && typeset::has(entry, type_ids::unset);
}

// An argument not evaluated (Literal, a :word in its function's spec; Quoted, a 'word) at `position`, not at
// the code's end, pushed as a call fetches it: the cell as it stands, or, quoted, a paren's, get-word's or
// get-path's value. Answers the position after it. May run code.
std::uint32_t fetch_unevaluated(Code const& code, ArgumentKind kind, std::uint32_t position);

// The refinement of the descriptors that a word (a path element, a refinement! value) names, by its
// canonical spelling; none where the function has no refinement of that name.
[[gnu::always_inline]] inline std::optional<RefinementPlace> refinement_place(
    SeriesBuffer* descriptors, Cell const& element)
{
    SymbolId const name = symbol::resolve(element.word2);
    Cell const* const entries = descriptors->head_cell();
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < descriptors->cell_count(); ++i) {
        TypeId const type = cell::type_of(entries[i]);
        if (type == type_ids::refinement) {
            if (symbol::resolve(entries[i].word2) == name) return RefinementPlace { i, slot };
            ++slot;
        } else if (type == type_ids::typeset && argument_kind(entries[i]) != ArgumentKind::NotFetched) {
            ++slot;
        }
    }
    return std::nullopt;
}

// Whether an operator's function is a native, action or function! whose call shape is known and simple,
// with exactly two fetched arguments: one call_operator_on makes.
inline bool takes_two_operands(Cell const& function)
{
    TypeId const type = cell::type_of(function);
    if (!is_native_like(type) && type != type_ids::function) return false;
    std::uint32_t const shape = known_shape(function);
    if (!(shape & call_shape_simple)) return false;
    Cell const* const entries = known_descriptors(function);
    std::uint32_t fetched = 0;
    for (std::uint32_t i = 0; i < (shape & call_shape_leading_mask); ++i)
        fetched += argument_kind(entries[i]) != ArgumentKind::NotFetched;
    return fetched == 2;
}

// Whether a routine of call shape `shape` is a datatype's or typeset's predicate taking its one argument
// evaluated and fetching nothing else: its call answers whether that argument is of the type, and nothing
// else happens (the answer, for a typeset's, from what the typeset word holds at the call).
bool is_type_predicate(Cell const& routine, std::uint32_t shape);

// Whether a native of call shape `shape` takes a condition and `blocks` blocks after it, all evaluated, the
// blocks' typesets taking block!: as if and unless (one block) and either (two) are declared.
bool takes_condition_and_blocks(Cell const& native, std::uint32_t shape, std::uint32_t blocks);

// Whether a function of call shape `shape` takes `count` arguments, all evaluated, and nothing else.
bool takes_evaluated(Cell const& function, std::uint32_t shape, std::uint32_t count);
// The same for a native or action called by its word, whose refinements, if any, the call leaves off: its frame
// holds its leading arguments alone.
inline bool takes_evaluated_unrefined(Cell const& native, std::uint32_t shape, std::uint32_t count)
{
    return takes_evaluated(native, shape & ~call_shape_trailing, count);
}

}
