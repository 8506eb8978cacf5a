// Calls of function values: the frame, the arguments fetched and checked from the code, the refinements
// from a path, and the run of the native, action, function body or routine.

#include "interpreter/calls.h"

#include <array>
#include <cstring>
#include <optional>

#include "datatypes/context.h"
#include "datatypes/datatype.h"
#include "datatypes/error.h"
#include "datatypes/function.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/native.h"
#include "datatypes/runtime_words.h"
#include "datatypes/symbol.h"
#include "datatypes/typeset.h"
#include "datatypes/word.h"
#include "interpreter/actions.h"
#include "interpreter/fast_paths.h"
#include "interpreter/natives/natives.h"
#include "interpreter/natives/table.h"
#include "interpreter/routines.h"
#include "interpreter/trace.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/stack.h"

namespace xol::interp {

std::uint32_t fetch_unevaluated(Code const& code, ArgumentKind kind, std::uint32_t position)
{
    Cell const cell = node::buffer(code.series.word2)->head_cell()[position];
    if (trace::state.on) trace::event(trace::fetch, &code.series, static_cast<std::int32_t>(position), nullptr, &cell);
    if (kind == ArgumentKind::Quoted) {
        switch (cell::type_of(cell)) {
        case type_ids::paren: {
            stack::push_native_frame_eval(words::word_of(words::Word::anon));
            eval_block(cell, true);
            stack::pop_frame_keep();
            break;
        }
        case type_ids::get_word:
            stack::push(*word::get_value(cell));
            break;
        case type_ids::get_path:
            eval_path_alone(cell, PathMode::Get, false);
            break;
        default:
            stack::push(cell);
            break;
        }
    } else {
        stack::push(cell);
    }
    if (trace::state.on)
        trace::event(trace::push, &code.series, static_cast<std::int32_t>(position), nullptr, stack::state.top - 1);
    return position + 1;
}

namespace {

Cell const unset_value = cell::make(type_ids::unset);
Cell const none_value = cell::make(type_ids::none);

Cell other_name(Cell const* name)
{
    if (name && word::is_any_word(cell::type_of(*name)))
        return Cell { type_ids::word, name->word1, name->word2, name->word3 };
    return words::word_of(words::Word::anon);
}

// The word a call is reported under: a call by a word! is the commonest, and takes it as it is.
[[gnu::always_inline]] inline Cell name_or_anonymous(Cell const* name)
{
    if (!name || cell::type_of(*name) != type_ids::word) [[unlikely]]
        return other_name(name);
    Cell copy;
    std::memcpy(&copy, name, sizeof copy);
    return copy;
}

// The k-th argument or refinement word of a function's spec: what argument errors name.
Cell spec_word(Cell const& function, std::uint32_t k)
{
    Cell word;
    return function::spec_word(function.word2, k, word) ? word : words::word_of(words::Word::anon);
}

SeriesBuffer* descriptor_buffer(NodeId node)
{
    return node::buffer(node);
}

// ---- Argument fetching ---------------------------------------------------------------------------------

struct Fetch {
    // The refinement positions are left unset: a native's caller sets those it has, a function has none.
    Fetch(Cell const& function_, Cell const& name_, CallSite const& site_, NodeId const& descriptors_,
        bool function_like_)
        : function(function_)
        , name(name_)
        , site(site_)
        , descriptors(descriptors_)
        , function_like(function_like_)
    {
    }

    Cell const& function; // rooted by the caller
    Cell const& name; // the word the call is reported under; rooted by the caller
    CallSite const& site;
    NodeId const& descriptors; // rooted by the caller: evaluating an argument may move the node
    bool function_like; // function! or routine!: every slot gets a cell
    std::uint32_t count = 0; // argument cells pushed
    std::int32_t locals = 0;
    std::int32_t refinements[max_native_refinements];
    bool seen_refinement = false;
};

[[noreturn]] void fire_no_arg(Cell const& function, Cell const& given_name, std::uint32_t slot)
{
    Cell const name = given_name;
    Cell const argument = spec_word(function, slot);
    fire_error(err::script::no_arg, &name, &argument);
}

[[noreturn]] void fire_no_arg(Fetch const& fetch, std::uint32_t slot)
{
    fire_no_arg(fetch.function, fetch.name, slot);
}

[[noreturn]] void fire_expect_arg(Cell const& function, Cell const& given_name, TypeId type, std::uint32_t slot)
{
    Cell const name = given_name;
    Cell const datatype = datatype::make(type);
    Cell const argument = spec_word(function, slot);
    fire_error(err::script::expect_arg, &name, &datatype, &argument);
}

inline void check_type(Fetch const& fetch, Cell const& typeset, Cell const& value, std::uint32_t slot)
{
    TypeId const type = cell::type_of(value);
    if (!typeset::has(typeset, type)) [[unlikely]]
        fire_expect_arg(fetch.function, fetch.name, type, slot);
}

// Pushes one argument value read from the code, as its kind says; answers the new position.
std::uint32_t fetch_one(Fetch const& fetch, ArgumentKind kind, std::uint32_t position, std::uint32_t slot)
{
    Code const& code = fetch.site.code;
    if (code.at_end(position)) fire_no_arg(fetch, slot);
    if (kind == ArgumentKind::Evaluated) {
        if (fetch.site.mode & call_safer) {
            Code const one { code.series, position + 1 };
            return eval_expression_deferred(one, position, Reading { .prefix = fetch.site.infix, .pushed = true });
        }
        // Most arguments are a word, a literal or integer arithmetic on them (`n - 1`): read in place.
        if (!fetch.site.infix && !trace::state.on) {
            std::uint32_t const after = push_plain(code, position);
            if (after != 0) return after;
        }
        return eval_expression_deferred(code, position, Reading { .prefix = fetch.site.infix, .pushed = true });
    }
    return fetch_unevaluated(code, kind, position);
}

bool values_left(CallSite const& site, std::uint32_t position)
{
    return !site.code.at_end(position);
}

// The refinement a path element or refinement! value names, by its canonical spelling. Raises no-refine
// when the function has none of that name.
[[gnu::always_inline]] inline RefinementPlace find_refinement(Fetch const& fetch, Cell const& element)
{
    if (std::optional<RefinementPlace> const place = refinement_place(descriptor_buffer(fetch.descriptors), element))
        return *place;
    Cell const name = fetch.name;
    Cell const shown = element;
    fire_error(err::script::no_refine, &name, &shown);
}

// Switches the refinement at `place` on or off: a function's flag, the position of a native's arguments.
// `shown` names the call in a dup-refine error.
[[gnu::always_inline]] inline void switch_refinement(Fetch& fetch, RefinementPlace place, bool on, Cell const& shown)
{
    if (fetch.function_like) {
        Cell& flag = stack::state.base[place.slot];
        if (cell::type_of(flag) == type_ids::logic && logic::get(flag)) {
            Cell const copy = shown;
            fire_error(err::script::dup_refine, &copy);
        }
        flag = logic::make(on);
        return;
    }
    if (!on) return;
    std::uint32_t const ordinal = descriptor_buffer(fetch.descriptors)->head_cell()[place.entry].word3;
    if (fetch.refinements[ordinal - 1] != -1) {
        Cell const copy = shown;
        fire_error(err::script::dup_refine, &copy);
    }
    fetch.refinements[ordinal - 1] = static_cast<std::int32_t>(fetch.count);
}

// The arguments of the refinement at `place`, the entries up to the next refinement: fetched and checked
// into place when it is on; fetched and dropped when it is off (skipped unevaluated with /safer).
[[gnu::always_inline]] inline std::uint32_t fetch_refinement_arguments(
    Fetch& fetch, RefinementPlace place, bool on, std::uint32_t position)
{
    CallSite const& site = fetch.site;
    std::uint32_t argument_slot = place.slot + 1;
    for (std::uint32_t i = place.entry + 1; i < descriptor_buffer(fetch.descriptors)->cell_count(); ++i) {
        Cell const entry = descriptor_buffer(fetch.descriptors)->head_cell()[i];
        if (cell::type_of(entry) != type_ids::typeset) break;
        ArgumentKind const kind = argument_kind(entry);
        if (kind == ArgumentKind::NotFetched) continue;
        if ((site.mode & call_safer) && !on) {
            if (values_left(site, position)) ++position;
            ++argument_slot;
            continue;
        }
        position = fetch_one(fetch, kind, position, argument_slot);
        if (stack::has_pending()) return position;
        if (on) {
            check_type(fetch, entry, stack::state.top[-1], argument_slot);
            if (fetch.function_like) {
                stack::state.base[argument_slot] = stack::state.top[-1];
                stack::pop(1);
            } else {
                ++fetch.count;
            }
        } else {
            stack::pop(1);
        }
        ++argument_slot;
    }
    return position;
}

// The refinements a path names after the function's name, words or get-words (`copy/part`, `f/:on`), each
// switched on or off and its arguments fetched into place.
std::uint32_t fetch_path_refinements(Fetch& fetch, std::uint32_t position)
{
    Cell const& path = *fetch.site.path;
    for (std::uint32_t index = fetch.site.path_rest; index < node::buffer(path.word2)->cell_count(); ++index) {
        Cell const element = node::buffer(path.word2)->head_cell()[index];
        bool on = true;
        if (cell::type_of(element) == type_ids::get_word) {
            Cell const value = *word::get_value(element);
            if (cell::type_of(value) == type_ids::unset) fire_error(err::script::no_value, &element);
            on = logic::true_q(value);
        } else if (cell::type_of(element) != type_ids::word) {
            fire_error(err::script::bad_refine, &element);
        }
        RefinementPlace const place = find_refinement(fetch, element);
        switch_refinement(fetch, place, on, path);
        position = fetch_refinement_arguments(fetch, place, on, position);
        if (stack::has_pending()) return position;
    }
    return position;
}

// The refinements named by the path after the function's name (fetch_path_refinements for a call from code)
// or by refinement! values in apply's named mode: each switched on or off, its arguments fetched into place.
std::uint32_t fetch_refinements(Fetch& fetch, std::uint32_t position)
{
    CallSite const& site = fetch.site;
    if (site.path && site.mode == call_evaluate) return fetch_path_refinements(fetch, position);
    bool const named_mode = (site.mode & call_apply_named) != 0 && !site.path;
    if (!site.path && !named_mode) return position;
    std::uint32_t element_index = site.path_rest;
    while (true) {
        Cell element;
        if (site.path) {
            if (element_index >= node::buffer(site.path->word2)->cell_count()) break;
            element = node::buffer(site.path->word2)->head_cell()[element_index++];
        } else {
            if (!values_left(site, position)) break;
            element = node::buffer(site.code.series.word2)->head_cell()[position];
        }
        TypeId const element_type = cell::type_of(element);
        bool const acceptable = element_type == type_ids::get_word
            || element_type == (named_mode ? type_ids::refinement : type_ids::word);
        if (!acceptable) {
            if (!fetch.seen_refinement) break;
            fire_error(err::script::bad_refine, &element);
        }
        Rooted kept_element(element);
        bool on = true;
        if (named_mode) {
            ++position;
            if (values_left(site, position)) {
                position = eval_expression_deferred(site.code, position, as_argument);
                if (stack::has_pending()) return position;
                Cell const truth = stack::state.top[-1];
                stack::pop(1);
                if (cell::type_of(truth) == type_ids::unset) fire_error(err::script::no_value, &*kept_element);
                on = logic::true_q(truth);
            } else {
                on = false;
            }
        } else if (element_type == type_ids::get_word) {
            Cell const value = *word::get_value(element);
            if (cell::type_of(value) == type_ids::unset) fire_error(err::script::no_value, &*kept_element);
            on = logic::true_q(value);
        }
        RefinementPlace const place = find_refinement(fetch, *kept_element);
        switch_refinement(fetch, place, on, site.path ? *site.path : *kept_element);
        position = fetch_refinement_arguments(fetch, place, on, position);
        if (stack::has_pending()) return position;
    }
    return position;
}

// A function's slots after its leading arguments, from `from` on: what an unused refinement gives its
// arguments (none) and itself (false). Answers the count of locals the descriptors end with. Pushes only:
// nothing allocates, so the buffer stays where it is.
std::int32_t push_unused(SeriesBuffer* descriptors, std::uint32_t from)
{
    std::int32_t locals = 0;
    for (std::uint32_t i = from; i < descriptors->cell_count(); ++i) {
        Cell const& entry = descriptors->head_cell()[i];
        switch (cell::type_of(entry)) {
        case type_ids::typeset:
            if (argument_kind(entry) != ArgumentKind::NotFetched) stack::push(none_value);
            break;
        case type_ids::refinement:
            stack::push(logic::make(false));
            break;
        case type_ids::integer:
            locals = integer::get(entry);
            break;
        default:
            break;
        }
    }
    return locals;
}

// The locals' slots, last: /local (false), then its words (none).
void push_locals(std::int32_t count)
{
    if (count <= 0) return;
    stack::push(logic::make(false));
    for (std::int32_t local = 1; local < count; ++local) stack::push(none_value);
}

// fetch_arguments for a call from code without a refinement path, whose leading entries are all evaluated
// arguments: each is read and checked; a function's later slots get what an unused refinement gives.
std::uint32_t fetch_simple(Fetch& fetch, std::uint32_t position, std::uint32_t leading)
{
    bool given = fetch.site.infix; // the first argument is already on the stack
    // Arguments read in place as fetch_one would, without its call for each (an operator's right operand
    // is read without the lookahead, so never so).
    bool const plain = !fetch.site.infix && !(fetch.site.mode & call_safer);
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < leading; ++i) {
        Cell const entry = descriptor_buffer(fetch.descriptors)->head_cell()[i];
        if (argument_kind(entry) == ArgumentKind::NotFetched) continue;
        if (!given) {
            if (plain && !trace::state.on) {
                std::uint32_t const after = push_plain(fetch.site.code, position);
                if (after != 0) {
                    position = after;
                } else {
                    // Not plain: the walk, without fetch_one's second look.
                    if (fetch.site.code.at_end(position)) fire_no_arg(fetch, slot);
                    position = eval_expression_deferred(fetch.site.code, position, as_argument);
                    if (stack::has_pending()) return position;
                }
            } else {
                position = fetch_one(fetch, ArgumentKind::Evaluated, position, slot);
                if (stack::has_pending()) return position;
            }
        }
        given = false;
        check_type(fetch, entry, stack::state.top[-1], slot);
        ++fetch.count;
        ++slot;
    }
    if (fetch.function_like) fetch.locals = push_unused(descriptor_buffer(fetch.descriptors), leading);
    return position;
}

// fetch_simple for a call that is not an operator, into the frame just pushed for it. The function value
// lies on the stack, which keeps it and its descriptors for the collector: their buffer is read again only
// after a walk, the one way of reading an argument that may allocate. A function's later slots get what an
// unused refinement gives, then its locals theirs. `name` is rooted by the caller. The first `walked_first`
// arguments take the walk without a look for a plain one: the caller found them not plain.
template <bool function_like>
[[gnu::always_inline]] inline std::uint32_t fetch_leading(Cell const& function, Cell const& name, Code const& code,
    std::uint32_t position, std::uint32_t shape, std::uint32_t walked_first = 0)
{
    std::uint32_t const leading = shape & call_shape_leading_mask;
    Cell const* entries = known_descriptors(function);
    std::uint32_t slot = 0;
    for (std::uint32_t i = 0; i < leading; ++i) {
        if (argument_kind(entries[i]) == ArgumentKind::NotFetched) continue;
        std::uint32_t const after = trace::state.on || i < walked_first ? 0 : push_plain(code, position);
        if (after != 0) {
            position = after;
            // A value read in place is never unset!: an argument that takes every other type needs no check.
            if (function_like && (shape & call_shape_unchecked)) {
                ++slot;
                continue;
            }
        } else {
            if (code.at_end(position)) fire_no_arg(function, name, slot);
            position = eval_expression_deferred(code, position, as_argument);
            if (stack::has_pending()) return position;
            entries = known_descriptors(function);
        }
        TypeId const type = cell::type_of(stack::state.top[-1]);
        if (!typeset::has(entries[i], type)) [[unlikely]]
            fire_expect_arg(function, name, type, slot);
        ++slot;
    }
    if (function_like && (shape & call_shape_trailing)) {
        if (shape & call_shape_locals_only)
            push_locals(static_cast<std::int32_t>((shape >> call_shape_locals_shift) & call_shape_locals_mask));
        else
            push_locals(push_unused(node::buffer(function::record_cell(function, 1).word2), leading));
    }
    return position;
}

std::uint32_t fetch_arguments(Fetch& fetch, std::uint32_t position)
{
    CallSite const& site = fetch.site;
    std::uint32_t const mode = site.mode & (call_apply_all | call_apply_named);
    bool active = true;
    bool first = true;
    std::uint32_t slot = 0;
    std::uint32_t const total = descriptor_buffer(fetch.descriptors)->cell_count();
    for (std::uint32_t i = 0; i < total; ++i) {
        Cell const entry = descriptor_buffer(fetch.descriptors)->head_cell()[i];
        switch (cell::type_of(entry)) {
        case type_ids::typeset: {
            ArgumentKind const kind = argument_kind(entry);
            if (kind == ArgumentKind::NotFetched) break;
            if (!active) {
                if (fetch.function_like) stack::push(none_value);
                // apply/all still evaluates the arguments of a refinement that is off, and drops them;
                // with /safer they are skipped unevaluated.
                if (mode == call_apply_all && !site.path && values_left(site, position)) {
                    if (site.mode & call_safer) {
                        ++position;
                    } else {
                        position = fetch_one(fetch, kind, position, slot);
                        if (stack::has_pending()) return position;
                        stack::pop(1);
                    }
                }
                ++slot;
                break;
            }
            if (mode != call_evaluate && !values_left(site, position)) {
                stack::push(none_value);
            } else if (may_be_left_out(entry) && !values_left(site, position)) {
                stack::push(unset_value);
            } else if (!(site.infix && first)) {
                position = fetch_one(fetch, kind, position, slot);
                if (stack::has_pending()) return position;
            }
            check_type(fetch, entry, stack::state.top[-1], slot);
            first = false;
            ++fetch.count;
            ++slot;
            break;
        }
        case type_ids::refinement:
            fetch.seen_refinement = true;
            // A native or action called from code gives a refinement that is off no cell: the entries left
            // ask nothing more of it (those the path names are fetched by fetch_refinements).
            if (mode == call_evaluate && !fetch.function_like) return fetch_refinements(fetch, position);
            if (mode != call_evaluate && !site.path) {
                if (!values_left(site, position) || mode == call_apply_named) {
                    // A refinement the values do not switch on is off, with every argument it has: a
                    // function gets none! for them, a native no cells at all. (Named refinements come after.)
                    if (fetch.function_like) stack::push(logic::make(false));
                    active = false;
                } else {
                    position = eval_expression_deferred(site.code, position, as_argument);
                    if (stack::has_pending()) return position;
                    Cell const truth = stack::state.top[-1];
                    if (cell::type_of(truth) != type_ids::logic) check_type(fetch, typeset::make(), truth, slot);
                    active = logic::get(truth);
                    if (!fetch.function_like) {
                        stack::pop(1);
                        if (active) fetch.refinements[entry.word3 - 1] = static_cast<std::int32_t>(fetch.count);
                    }
                }
            } else {
                if (fetch.function_like) stack::push(logic::make(false));
                active = false;
            }
            ++slot;
            break;
        case type_ids::integer:
            if (fetch.function_like) fetch.locals = integer::get(entry);
            break;
        default:
            break;
        }
    }
    if (stack::has_pending()) return position;
    if (!site.path && !(site.mode & call_apply_named)) return position;
    return fetch_refinements(fetch, position);
}

// The entry an action! value reaches from the evaluator. eval-path and compare take machine arguments and
// set-path has no entry: a made action! of those indexes has nothing it can be called with.
actions::Entry action_entry(std::int32_t index)
{
    actions::Entry const entry = actions::word_entry(index);
    if (!entry) fire_error(err::internal::not_done);
    return entry;
}

// Pushes the called value, the cell its result replaces. A push that overflows raises before any cell is
// written, so the value is copied after, as one block (its type was read apart for the dispatch).
[[gnu::always_inline]] inline Cell* push_function(Cell const& function)
{
    Cell* const slot = stack::push_cell();
    std::memcpy(static_cast<void*>(slot), &function, sizeof(Cell));
    return slot;
}

// The refinement positions of a call that uses none.
constexpr std::array<std::int32_t, max_native_refinements> no_refinements = [] {
    std::array<std::int32_t, max_native_refinements> positions {};
    positions.fill(-1);
    return positions;
}();

// Runs a native, action or routine whose arguments are in its frame (a routine takes no refinements).
[[gnu::always_inline]] inline void run_built_in(Cell const& function, std::int32_t const* refinements)
{
    std::int32_t const index = static_cast<std::int32_t>(function.word1) + 1;
    TypeId const type = cell::type_of(function);
    if (type == type_ids::native) {
        natives::Entry const entry = natives::entry(index);
        if (!entry) fire_error(err::internal::not_done);
        entry(refinements);
    } else if (type == type_ids::action) {
        action_entry(index)(refinements);
    } else {
        routines::call(function);
    }
}

// Puts the trace switch back as the call found it, however the body ends.
class TraceRestore {
public:
    TraceRestore()
        : m_saved(trace::state.on)
    {
    }
    ~TraceRestore() { trace::state.on = m_saved; }
    TraceRestore(TraceRestore const&) = delete;
    TraceRestore& operator=(TraceRestore const&) = delete;

private:
    bool m_saved;
};

// Makes the top frame the function's: its cells become the context's values, it is the one a return or
// exit aims at, and a library body marks it. Answers the frame.
[[gnu::always_inline]] inline CallFrame* open_body_frame(Cell const& function, Cell const& body)
{
    CallFrame* const frame = stack::top_frame();
    context::set_stack_values(function::context_of(function), stack::state.base);
    stack::set_top_frame_bit28(true);
    if (node::buffer(body.word2)->flags & series_flags::library) stack::flag_top_frame_library();
    return frame;
}

// Walks a function's body in its frame. A return or exit aimed at this call ends here, its value in the
// frame's base; any other transfer goes on to its target, thrown or pending (the answer is then false). A
// return from the user's block that a library function runs lands below this call (the stacks are cut to
// its target), and goes on too.
// `in_call_frame`: tracing off and not quieted, the body needs no block frame of its own.
[[gnu::always_inline]] inline bool walk_body(Cell const& body, CallFrame* frame, bool in_call_frame)
{
    try {
        if (in_call_frame)
            eval_body_deferred(body);
        else
            eval_block_deferred(body, true);
        if (!stack::has_pending()) return true;
        bool const ours = stack::state.frame_top == frame + 1;
        if (!ours || (stack::state.pending != UnwindCode::Return && stack::state.pending != UnwindCode::Exit))
            return false;
        stack::clear_pending();
    } catch (Unwind const& unwind) {
        bool const ours = stack::state.frame_top == frame + 1;
        if (!ours || (unwind.code != UnwindCode::Return && unwind.code != UnwindCode::Exit)) throw;
    }
    stack::land(frame);
    stack::keep_first();
    return true;
}

// Runs an interpreted body with the frame's cells as the function's context values.
void run_body(Cell const& function, Cell const& given_body)
{
    Rooted body(given_body);
    CallFrame* const frame = open_body_frame(function, *body);
    trace::LibraryScope const quiet((node::buffer(body->word2)->flags & series_flags::library) != 0);
    TraceRestore const restore;
    if (function.header & function::no_trace_flag)
        trace::state.on = false;
    else if (function.header & function::trace_flag)
        trace::state.on = trace::state.requested_on;
    if (trace::state.on) trace::event(trace::prolog, &*body, 0, &function, nullptr);
    if (!walk_body(*body, frame, false)) return;
    if (trace::state.on) trace::event(trace::epilog, &*body, 0, &function, nullptr);
}

// A call's result, its frame popped, takes the place of the function value (or of the left operand) at
// `slot`: the new top cell, or the caller's statement result.
void place_result(Cell* slot, Cell const& result, bool pushed)
{
    *slot = result;
    if (pushed)
        stack::cut_to(slot + 1);
    else
        stack::set_only_result(*slot);
}

// The end of a call of `function`, a native, action or routine, whose frame holds its arguments: it runs, and
// its result takes the place of the function value (or of the left operand) at `slot`.
[[gnu::always_inline]] inline std::uint32_t run_built_in_frame(
    Cell const& function, Cell* slot, std::int32_t const* refinements, std::uint32_t position, bool pushed)
{
    run_built_in(function, refinements);
    if (stack::has_pending()) return position;
    Cell* const result = stack::state.base;
    stack::pop_frame_keep();
    place_result(slot, *result, pushed);
    return position;
}

// run_body for a function without trace attributes, with tracing off and not quieted: no event can be sent,
// the trace state is only put back as it was, and the body's walk sets the library state itself.
[[gnu::always_inline]] inline void run_body_untraced(Cell const& function, Cell const& body)
{
    CallFrame* const frame = open_body_frame(function, body);
    TraceRestore const restore;
    walk_body(body, frame, true);
}

// How many blocks a native takes as its branches when it is if or unless (one) or either (two), else 0: the
// value's entry index says which native it is, whatever word holds it.
inline std::uint32_t branch_blocks(Cell const& function)
{
    if (cell::type_of(function) != type_ids::native) return 0;
    switch (native::index_of(function)) {
    case natives::index_of("if"):
    case natives::index_of("unless"):
        return 1;
    case natives::index_of("either"):
        return 2;
    default:
        return 0;
    }
}

// if, unless and either called from code with tracing off, their condition a plain expression and their
// blocks literal blocks (`either n < 2 [n] [...]`), with room on both stacks: the condition is read and the
// branch chosen before any frame is pushed. A branch not taken by if or unless, or one that is a single plain
// expression, gives its value with no frame at all: nothing in such a call can fail, run code or allocate,
// so no error report, trace, collection or `stack` walk can tell. Any other branch runs in the native's
// frame, pushed then with the cells the call would have given it, and the native's own entry runs it. The
// stacks are checked first, so that neither push can overflow here: an overflow is raised by the call's
// usual course, with its frame in place. Answers 0, with nothing done, when the call has not that form;
// `condition_walks` tells that its condition was found not plain.
[[gnu::noinline]] std::uint32_t call_branch_native(
    Cell const& given, CallSite const& site, std::uint32_t shape, std::uint32_t blocks, bool& condition_walks)
{
    if (!takes_condition_and_blocks(given, shape, blocks) || stack::state.frame_top >= stack::state.frame_limit
        || stack::state.top + blocks + 2 >= stack::state.limit)
        return 0;
    Cell* const slot = push_function(given);
    std::uint32_t const after = push_plain(site.code, site.position);
    if (after == 0) {
        stack::cut_to(slot);
        condition_walks = true;
        return 0;
    }
    // Nothing below allocates until the frame is pushed: the code's and the descriptors' cells stay put.
    SeriesBuffer* const buffer = node::buffer(site.code.series.word2);
    std::uint32_t const count = buffer->cell_count();
    std::uint32_t const end = after + blocks;
    Cell const* const entries = known_descriptors(*slot);
    Cell const& condition = slot[1];
    bool fits = end <= count && end <= site.code.end && cell::type_of(condition) != type_ids::unset
        && typeset::has(entries[0], cell::type_of(condition));
    for (std::uint32_t i = 0; fits && i < blocks; ++i)
        fits = cell::type_of(buffer->head_cell()[after + i]) == type_ids::block;
    // The last block is an argument, which takes the infix lookahead: an operator after it is the walk's.
    if (fits && end < site.code.end && end < count && cell::type_of(buffer->head_cell()[end]) == type_ids::word) {
        Cell const* const held = word::find_value(buffer->head_cell()[end]);
        fits = !held || cell::type_of(*held) != type_ids::op;
    }
    if (!fits) {
        stack::cut_to(slot);
        return 0;
    }
    bool const truth = logic::true_q(condition);
    bool const chosen = blocks == 2 || truth == (native::index_of(*slot) == natives::index_of("if"));
    std::uint32_t const branch = blocks == 2 && !truth ? 1 : 0;
    Cell value = none_value;
    if (!chosen || plain_branch_value(buffer->head_cell()[after + branch], value)) {
        place_result(slot, value, site.pushed);
        return end;
    }
    stack::cut_to(slot + 1);
    stack::push_native_frame_eval(name_or_anonymous(site.name));
    stack::take_back(1);
    for (std::uint32_t i = 0; i < blocks; ++i) stack::push(buffer->head_cell()[after + i]);
    return run_built_in_frame(*slot, slot, no_refinements.data(), end, site.pushed);
}

// A datatype's or typeset's predicate (a routine: `pair? a`, `number? a`) called from code with tracing off,
// whose argument is plain, with room on both stacks: its answer, the argument's type tested, takes the
// call's place without a frame. Nothing in such a call can fail, run code or allocate, so nothing can tell.
// Answers 0, with nothing done, when the call has not that form.
[[gnu::noinline]] std::uint32_t call_type_predicate(Cell const& given, CallSite const& site, std::uint32_t shape)
{
    std::int32_t const tested = routines::tested_type(given);
    Cell typeset = typeset::make();
    if (!is_type_predicate(given, shape) || (tested < 0 && !routines::tested_typeset(given, typeset))
        || stack::state.frame_top >= stack::state.frame_limit || stack::state.top + 2 >= stack::state.limit)
        return 0;
    Cell* const slot = push_function(given);
    std::uint32_t const after = push_plain(site.code, site.position);
    TypeId const type = after == 0 ? 0 : cell::type_of(slot[1]);
    if (after == 0 || !typeset::has(known_descriptors(*slot)[0], type)) {
        stack::cut_to(slot);
        return 0;
    }
    place_result(slot, logic::make(tested >= 0 ? type == tested : typeset::has(typeset, type)), site.pushed);
    return after;
}

// A native or action called as an operator from code with tracing off, whose arguments are all evaluated
// (call_shape_simple): call_by_type's work for it, without what such a call never needs. The left operand,
// already on the stack, is the first argument; the others are read without the lookahead.
[[gnu::noinline]] std::uint32_t call_operator_simple(Cell const& given, CallSite const& site, std::uint32_t leading)
{
    Rooted function(given);
    Rooted name_cell(name_or_anonymous(site.name));
    Cell* const slot = stack::state.top - 1;
    stack::cut_to(slot);
    stack::push_native_frame_eval(*name_cell);
    stack::take_back(1);
    std::uint32_t position = site.position;
    bool given_operand = true;
    std::uint32_t slot_index = 0;
    // Read again after each operand's walk, which may move the descriptors.
    Cell const* entries = known_descriptors(*function);
    for (std::uint32_t i = 0; i < leading; ++i) {
        if (argument_kind(entries[i]) == ArgumentKind::NotFetched) continue;
        if (!given_operand) {
            if (site.code.at_end(position)) fire_no_arg(*function, *name_cell, slot_index);
            position = eval_expression_deferred(site.code, position, as_right_operand);
            if (stack::has_pending()) return position;
            entries = known_descriptors(*function);
        }
        given_operand = false;
        TypeId const type = cell::type_of(stack::state.top[-1]);
        if (!typeset::has(entries[i], type)) [[unlikely]]
            fire_expect_arg(*function, *name_cell, type, slot_index);
        ++slot_index;
    }
    // Two numbers under an arithmetic or comparison operator: the case in place of the action's run.
    std::uint8_t const operation = slot_index == 2 ? fast::function_code(*function) : 0;
    if (operation == 0 || !state.specialise
        || !fast::apply_numbers(operation, stack::state.base[0], stack::state.base[1])) {
        run_built_in(*function, no_refinements.data());
        if (stack::has_pending()) return position;
    }
    Cell* const result = stack::state.base;
    stack::pop_frame_keep();
    place_result(slot, *result, site.pushed);
    return position;
}

// A native or action called by name from code with tracing off and no refinement path, whose leading
// arguments are all evaluated (call_shape_simple): call_by_type's work for it, without what such a call never
// needs. The called value stays in the cell the result replaces, where the stack keeps it (and so its
// descriptors) for the collector. A function! of that shape goes to call_function_simple.
[[gnu::always_inline]] inline std::uint32_t call_simple(
    Cell const& given, CallSite const& site, std::uint32_t shape, std::uint32_t walked_first = 0)
{
    Cell* const slot = push_function(given);
    Rooted name_cell(name_or_anonymous(site.name));
    stack::push_native_frame_eval(*name_cell);
    std::uint32_t const position
        = fetch_leading<false>(*slot, *name_cell, site.code, site.position, shape, walked_first);
    if (stack::has_pending()) return position;
    return run_built_in_frame(*slot, slot, no_refinements.data(), position, site.pushed);
}

// The end of a call from code of `function` whose frame holds its arguments and locals: the body runs, in
// the call frame when nothing traces, and the result takes the place of the function value (or of the left
// operand) at `slot`.
[[gnu::always_inline]] inline std::uint32_t run_function_body(
    Cell const& function, Cell* slot, Cell const& name, Code const& code, std::uint32_t position, bool pushed)
{
    Cell const body = function::record_cell(function, function::body_cell);
    if (cell::type_of(body) != type_ids::block)
        stack::set_only_result(unset_value);
    else if (!trace::state.on && !trace::state.quieted && !(function.header & function::attribute_flags_mask))
        run_body_untraced(function, body);
    else
        run_body(function, body);
    if (stack::has_pending()) return position;
    Cell* const result = stack::state.base;
    stack::pop_frame_keep_restore();
    place_result(slot, *result, pushed);
    // A body may have turned tracing on for good; the tracer then hears of the return as it would have.
    if (trace::state.on)
        trace::event(trace::return_, &code.series, static_cast<std::int32_t>(position), &name, stack::state.top - 1);
    return position;
}

// The same for the function value at `slot`, which the result replaces.
[[gnu::always_inline]] inline std::uint32_t run_function_frame(
    Cell* slot, Cell const& name, Code const& code, std::uint32_t position, bool pushed)
{
    return run_function_body(*slot, slot, name, code, position, pushed);
}

// A function! called from code with tracing off and no refinement path, its leading arguments all evaluated
// (call_shape_simple), not as an operator: the arguments go straight into the frame's slots, the locals
// after them as the shape says, and the body walks in the call frame. The called value stays in the cell
// the result replaces, where the stack keeps it (and so its record, descriptors and body) for the collector;
// the record is read again after the arguments, whose walk may allocate. `name` is copied before anything
// runs.
[[gnu::noinline]] std::uint32_t call_function_simple(
    Cell const& given, Code const& code, std::uint32_t position, Cell const* name, bool pushed, std::uint32_t shape)
{
    Cell* const slot = push_function(given);
    Rooted name_cell(name_or_anonymous(name));
    stack::push_call_frame_eval(*name_cell, function::context_of(*slot));
    position = fetch_leading<true>(*slot, *name_cell, code, position, shape);
    if (stack::has_pending()) return position;
    return run_function_frame(slot, *name_cell, code, position, pushed);
}

// A native, action or function! called from code through a refinement path (`copy/part s 2`) with tracing
// off, its leading arguments all evaluated (call_shape_simple): those are read as call_simple and
// call_function_simple read them, then the refinements the path names as any call takes them. The called
// value stays in the cell the result replaces, where the stack keeps it and its descriptors.
[[gnu::noinline]] std::uint32_t call_refined(Cell const& given, CallSite const& site, std::uint32_t shape)
{
    bool const function_like = cell::type_of(given) == type_ids::function;
    Cell* const slot = push_function(given);
    Rooted name_cell(name_or_anonymous(site.name));
    NodeId const descriptor_node = function::record_cell(*slot, 1).word2;
    Fetch fetch { *slot, *name_cell, site, descriptor_node, function_like };
    std::uint32_t position = site.position;
    if (function_like) {
        stack::push_call_frame_eval(*name_cell, function::context_of(*slot));
        position = fetch_leading<true>(*slot, *name_cell, site.code, position, shape);
    } else {
        std::copy(no_refinements.begin(), no_refinements.end(), fetch.refinements);
        stack::push_native_frame_eval(*name_cell);
        position = fetch_leading<false>(*slot, *name_cell, site.code, position, shape);
        fetch.count = static_cast<std::uint32_t>(stack::state.top - stack::state.base);
    }
    if (stack::has_pending()) return position;
    position = fetch_refinements(fetch, position);
    if (stack::has_pending()) return position;
    if (function_like) return run_function_frame(slot, *name_cell, site.code, position, site.pushed);
    return run_built_in_frame(*slot, slot, fetch.refinements, position, site.pushed);
}

// A function! called as an operator from code with tracing off, its leading arguments all evaluated
// (call_shape_simple): call_general's work for it, without what such a call never needs. The left operand,
// already on the stack, is the first argument; the others are read without the lookahead; the body walks in
// the call frame, as a function called by name does (run_function_body).
[[gnu::noinline]] std::uint32_t call_function_operator(Cell const& given, CallSite const& site, std::uint32_t shape)
{
    Rooted function(given);
    Rooted name_cell(name_or_anonymous(site.name));
    RootedNode descriptor_node(descriptors(*function).word2);
    Cell* const slot = stack::state.top - 1;
    stack::cut_to(slot);
    stack::push_call_frame_eval(*name_cell, function::context_of(*function));
    stack::take_back(1);
    Fetch fetch { *function, *name_cell, site, *descriptor_node, true };
    std::uint32_t const position = fetch_simple(fetch, site.position, shape & call_shape_leading_mask);
    if (stack::has_pending()) return position;
    push_locals(fetch.locals);
    return run_function_body(*function, slot, *name_cell, site.code, position, site.pushed);
}

// Any call: tracing on, a refinement path, apply's modes, a routine, or arguments that are not all evaluated.
[[gnu::noinline]] std::uint32_t call_general(Cell const& given, CallSite const& site)
{
    TypeId const type = cell::type_of(given);
    Rooted function(given);
    Rooted name_cell(name_or_anonymous(site.name));
    Cell const& name = *name_cell;
    if (trace::state.on) {
        if (site.infix) stack::take_back(1);
        trace::event(trace::open, &site.code.series, static_cast<std::int32_t>(site.position), nullptr, &name);
        if (site.infix) stack::pop(1);
    }
    Cell* const slot = site.infix ? stack::state.top - 1 : stack::state.top;
    if (!site.infix) stack::push(*function);
    NodeId shape_node = no_node;
    std::uint32_t const shape = call_shape(*function, shape_node);
    RootedNode descriptor_node(shape_node);
    // A call from code whose leading arguments are all evaluated, without a refinement path: one tight loop.
    std::uint32_t const simple_leading = site.mode == call_evaluate && !site.path && (shape & call_shape_simple)
        ? (shape & call_shape_leading_mask) + 1
        : 0;
    auto fetch_all = [&](Fetch& fetch, std::uint32_t position) {
        return simple_leading ? fetch_simple(fetch, position, simple_leading - 1) : fetch_arguments(fetch, position);
    };

    Fetch fetch { *function, name, site, *descriptor_node, !is_native_like(type) };
    if (!fetch.function_like) {
        // A native's descriptors end with its refinement count: only those positions are ever read.
        SeriesBuffer* const descriptors = descriptor_buffer(*descriptor_node);
        Cell const* const last = descriptors->tail_cell() - 1;
        std::int32_t const count
            = descriptors->cell_count() > 0 && cell::type_of(*last) == type_ids::integer ? integer::get(*last) : 0;
        for (std::int32_t i = 0; i < count; ++i) fetch.refinements[i] = -1;
    }

    std::uint32_t position = site.position;
    if (site.infix) {
        // The left operand becomes the new frame's first argument.
        stack::cut_to(slot);
    }
    if (is_native_like(type)) {
        stack::push_native_frame_eval(name);
        if (site.infix) stack::take_back(1);
        position = fetch_all(fetch, position);
        if (stack::has_pending()) return position;
        if (trace::state.on)
            trace::event(trace::call, &site.code.series, static_cast<std::int32_t>(position), &name, &*function);
        run_built_in(*function, fetch.refinements);
    } else if (type == type_ids::function) {
        stack::push_call_frame_eval(name, function::context_of(*function));
        if (site.infix) stack::take_back(1);
        position = fetch_all(fetch, position);
        if (stack::has_pending()) return position;
        if (trace::state.on)
            trace::event(trace::call, &site.code.series, static_cast<std::int32_t>(position), &name, &*function);
        push_locals(fetch.locals);
        Cell const body = function::record_cell(*function, function::body_cell);
        if (cell::type_of(body) == type_ids::block) {
            run_body(*function, body);
        } else {
            stack::set_only_result(unset_value);
        }
    } else {
        stack::push_native_frame_eval(name);
        if (site.infix) stack::take_back(1);
        position = fetch_all(fetch, position);
        if (stack::has_pending()) return position;
        if (trace::state.on)
            trace::event(trace::call, &site.code.series, static_cast<std::int32_t>(position), &name, &*function);
        routines::call(*function);
    }

    // A transfer made by the call itself (return, break ...) has already cut the stacks to its target.
    if (stack::has_pending()) return position;

    // The result takes the place of the function value (or of the left operand).
    Cell* const result = stack::state.base;
    if (type == type_ids::function)
        stack::pop_frame_keep_restore();
    else
        stack::pop_frame_keep();
    place_result(slot, *result, site.pushed);
    if (trace::state.on)
        trace::event(
            trace::return_, &site.code.series, static_cast<std::int32_t>(position), &name, stack::state.top - 1);
    return position;
}

// The site of a call from code by a word or a literal function value (`name` nullptr), without a refinement
// path.
inline CallSite site_in_code(Code const& code, std::uint32_t position, Cell const* name, bool pushed)
{
    return CallSite { .code = code,
        .position = position,
        .path = nullptr,
        .path_rest = 0,
        .name = name,
        .mode = call_evaluate,
        .infix = false,
        .pushed = pushed };
}

// A native, action or routine called by name, not as an operator, its shape simple: as call_simple calls
// it, if, unless and either first tried as call_branch_native takes them, a predicate as
// call_type_predicate does.
[[gnu::always_inline]] inline std::uint32_t call_built_in_simple(
    Cell const& given, CallSite const& site, std::uint32_t shape)
{
    if (cell::type_of(given) == type_ids::routine) {
        // A routine's frame is a native's when it has no refinement or local to fill: the type
        // predicates and the like.
        if (shape & call_shape_trailing) return call_general(given, site);
        if (state.specialise) {
            std::uint32_t const after = call_type_predicate(given, site, shape);
            if (after != 0) return after;
        }
        return call_simple(given, site, shape);
    }
    if (std::uint32_t const blocks = branch_blocks(given); blocks != 0 && state.specialise) {
        bool condition_walks = false;
        std::uint32_t const after = call_branch_native(given, site, shape, blocks, condition_walks);
        if (after != 0) return after;
        if (condition_walks) return call_simple(given, site, shape, 1);
    }
    return call_simple(given, site, shape);
}

// A native, action or routine called from code (by a word or as a literal value), with tracing off and its
// shape simple: call_by_type's way to call_built_in_simple without the checks such a call has passed.
[[gnu::noinline]] std::uint32_t call_built_in_from_code(
    Cell const& given, Code const& code, std::uint32_t position, Cell const* name, bool pushed, std::uint32_t shape)
{
    CallSite const site = site_in_code(code, position, name, pushed);
    return call_built_in_simple(given, site, shape);
}

// A call without refinements: by a word, or through a path that ends at the function (`counter/step 1`).
inline bool without_refinements(CallSite const& site)
{
    return !site.path || site.path_rest >= node::buffer(site.path->word2)->cell_count();
}

}

std::uint32_t call_by_type(Cell const& given, CallSite const& site)
{
    TypeId const type = cell::type_of(given);
    bool const native_like = is_native_like(type);
    if (!trace::state.on && site.mode == call_evaluate && without_refinements(site)
        && (native_like || type == type_ids::function || (type == type_ids::routine && !site.infix))) {
        // A shape not yet known is built by the general path, at the first call.
        std::uint32_t const shape = known_shape(given);
        if (shape & call_shape_simple) {
            if (type == type_ids::function)
                return site.infix ? call_function_operator(given, site, shape)
                                  : call_from_code(given, site.code, site.position, site.name, site.pushed);
            if (site.infix) return call_operator_simple(given, site, shape & call_shape_leading_mask);
            return call_built_in_simple(given, site, shape);
        }
    }
    if (!trace::state.on && site.mode == call_evaluate && !site.infix && site.path
        && (native_like || type == type_ids::function)) {
        std::uint32_t const shape = known_shape(given);
        if (shape & call_shape_simple) return call_refined(given, site, shape);
    }
    return call_general(given, site);
}

void fire_argument_type(Cell const& function, Cell const& name, TypeId type, std::uint32_t slot)
{
    fire_expect_arg(function, name, type, slot);
}

bool run_built_in_call(Cell* slot)
{
    return run_built_in_call(slot, no_refinements.data());
}

bool run_built_in_call(Cell* slot, std::int32_t const* refinements)
{
    run_built_in_frame(*slot, slot, refinements, 0, true);
    return !stack::has_pending();
}

void push_trailing(Cell const& function, std::uint32_t shape)
{
    if (!(shape & call_shape_trailing)) return;
    if (shape & call_shape_locals_only)
        push_locals(static_cast<std::int32_t>((shape >> call_shape_locals_shift) & call_shape_locals_mask));
    else
        push_locals(
            push_unused(node::buffer(function::record_cell(function, 1).word2), shape & call_shape_leading_mask));
}

std::uint32_t finish_call_from(
    Cell* slot, Cell const& name, Code const& code, std::uint32_t position, std::uint32_t shape, std::uint32_t fetched)
{
    std::uint32_t const leading = shape & call_shape_leading_mask;
    std::uint32_t argument = 0;
    for (std::uint32_t i = 0; i < leading; ++i) {
        ArgumentKind const kind = argument_kind(known_descriptors(*slot)[i]);
        if (kind == ArgumentKind::NotFetched) continue;
        if (argument++ < fetched) continue;
        if (code.at_end(position)) {
            if (!may_be_left_out(known_descriptors(*slot)[i])) fire_no_arg(*slot, name, argument - 1);
            stack::push(unset_value);
            continue;
        }
        position = kind == ArgumentKind::Evaluated ? eval_expression_deferred(code, position, as_argument)
                                                   : fetch_unevaluated(code, kind, position);
        if (stack::has_pending()) return position;
        TypeId const type = cell::type_of(stack::state.top[-1]);
        if (!typeset::has(known_descriptors(*slot)[i], type)) [[unlikely]]
            fire_expect_arg(*slot, name, type, argument - 1);
    }
    if (cell::type_of(*slot) == type_ids::function) {
        push_trailing(*slot, shape);
        return run_function_frame(slot, name, code, position, true);
    }
    return run_built_in_frame(*slot, slot, no_refinements.data(), position, true);
}

void push_refined_trailing(Cell const& function, RefinedSite const& site)
{
    push_trailing(function, known_shape(function));
    for (std::uint32_t const flag : site.flags) stack::state.base[flag] = logic::make(true);
}

void take_refined_argument(Cell const& function, Cell const& name, RefinedSite const& site, std::uint32_t index)
{
    RefinedArgument const read = site.arguments[index];
    TypeId const type = cell::type_of(stack::state.top[-1]);
    if (!typeset::has(known_descriptors(function)[read.entry], type)) [[unlikely]]
        fire_expect_arg(function, name, type, read.slot);
    if (cell::type_of(function) == type_ids::function && index >= site.leading) {
        stack::state.base[read.slot] = stack::state.top[-1];
        stack::pop(1);
    }
}

std::uint32_t run_filled_function(Cell* slot, Cell const& name, Code const& code, std::uint32_t position)
{
    return run_function_frame(slot, name, code, position, true);
}

std::uint32_t finish_refined_call_from(Cell* slot, Cell const& name, Code const& code, std::uint32_t position,
    RefinedSite const& site, std::uint32_t fetched)
{
    bool const function_like = cell::type_of(*slot) == type_ids::function;
    for (std::uint32_t i = fetched;; ++i) {
        // A function!'s trailing cells go in once its leading arguments are read, before any refinement's.
        if (function_like && i == site.leading) push_refined_trailing(*slot, site);
        if (i >= site.arguments.size()) break;
        if (code.at_end(position)) fire_no_arg(*slot, name, site.arguments[i].slot);
        position = eval_expression_deferred(code, position, as_argument);
        if (stack::has_pending()) return position;
        take_refined_argument(*slot, name, site, i);
    }
    if (function_like) return run_function_frame(slot, name, code, position, true);
    return run_built_in_frame(*slot, slot, site.refinements.data(), position, true);
}

std::uint32_t call_from_code(Cell const& given, Code const& code, std::uint32_t position, Cell const* name, bool pushed)
{
    if (!trace::state.on) {
        if (std::uint32_t const shape = known_shape(given); shape & call_shape_simple) {
            if (cell::type_of(given) == type_ids::function)
                return call_function_simple(given, code, position, name, pushed, shape);
            return call_built_in_from_code(given, code, position, name, pushed, shape);
        }
    }
    CallSite const site = site_in_code(code, position, name, pushed);
    return call_by_type(given, site);
}

void call_pushed(Cell const& given, Cell const& given_name)
{
    Rooted function(given);
    Rooted name(given_name);
    RootedNode descriptor_node(descriptors(*function).word2);
    Cell* const slot = stack::state.top - 2;
    stack::cut_to(slot);
    stack::push_native_frame_eval(*name);
    stack::take_back(2);
    Code const no_code { *function, 0 };
    CallSite const site { .code = no_code,
        .position = 0,
        .path = nullptr,
        .path_rest = 0,
        .name = &*name,
        .mode = call_evaluate,
        .infix = true,
        .pushed = true };
    Fetch fetch { *function, *name, site, *descriptor_node, false };
    for (std::int32_t& position : fetch.refinements) position = -1;
    std::uint32_t checked = 0;
    for (std::uint32_t i = 0; i < descriptor_buffer(*descriptor_node)->cell_count() && checked < 2; ++i) {
        Cell const entry = descriptor_buffer(*descriptor_node)->head_cell()[i];
        if (cell::type_of(entry) != type_ids::typeset || argument_kind(entry) == ArgumentKind::NotFetched) continue;
        check_type(fetch, entry, stack::state.base[checked], checked);
        ++checked;
    }
    run_built_in(*function, fetch.refinements);
    if (stack::has_pending()) stack::rethrow_pending();
    Cell* const result = stack::state.base;
    stack::pop_frame_keep();
    *slot = *result;
    stack::cut_to(slot + 1);
}

bool call_operator_on(
    Cell const& given, Cell const& given_name, Cell const& right, Code const& code, std::uint32_t position)
{
    Rooted function(given);
    Rooted name(given_name);
    bool const function_like = cell::type_of(*function) == type_ids::function;
    Cell* const slot = stack::state.top - 1;
    stack::cut_to(slot);
    if (function_like)
        stack::push_call_frame_eval(*name, function::context_of(*function));
    else
        stack::push_native_frame_eval(*name);
    stack::take_back(1);
    stack::push(right);
    std::uint32_t const shape = known_shape(*function);
    Cell const* const entries = known_descriptors(*function);
    std::uint32_t checked = 0;
    for (std::uint32_t i = 0; i < (shape & call_shape_leading_mask); ++i) {
        if (argument_kind(entries[i]) == ArgumentKind::NotFetched) continue;
        TypeId const type = cell::type_of(stack::state.base[checked]);
        if (!typeset::has(entries[i], type)) [[unlikely]]
            fire_expect_arg(*function, *name, type, checked);
        ++checked;
    }
    if (function_like) {
        push_trailing(*function, shape);
        run_function_body(*function, slot, *name, code, position, true);
    } else {
        run_built_in_frame(*function, slot, no_refinements.data(), position, true);
    }
    return !stack::has_pending();
}

void call_function(Cell const& given, NodeId, Cell const&, std::uint32_t event_mask)
{
    Rooted function(given);
    bool const saved_trace = trace::state.on;
    if (trace::state.on && event_mask != 0 && (event_mask & trace::state.mask) == 0) trace::state.on = false;
    // Callers push what they know; the slots they did not push are filled as an unused refinement would be:
    // false for a refinement, none! for an argument or a local.
    NodeId const descriptor_node = descriptors(*function).word2;
    std::uint32_t slot = 0;
    auto fill = [&](Cell const& value) {
        if (static_cast<std::uint32_t>(stack::state.top - stack::state.base) <= slot) stack::push(value);
        ++slot;
    };
    for (std::uint32_t i = 0; i < descriptor_buffer(descriptor_node)->cell_count(); ++i) {
        Cell const entry = descriptor_buffer(descriptor_node)->head_cell()[i];
        switch (cell::type_of(entry)) {
        case type_ids::typeset:
            if (argument_kind(entry) != ArgumentKind::NotFetched) fill(none_value);
            break;
        case type_ids::refinement:
            fill(logic::make(false));
            break;
        case type_ids::integer: // the locals: /local, then its words
            fill(logic::make(false));
            for (std::int32_t local = 1; local < integer::get(entry); ++local) fill(none_value);
            break;
        default:
            break;
        }
    }
    Cell const body = function::record_cell(*function, function::body_cell);
    if (cell::type_of(body) == type_ids::block) {
        run_body(*function, body);
    } else {
        stack::set_only_result(unset_value);
    }
    trace::state.on = saved_trace;
    if (stack::has_pending()) stack::rethrow_pending();
}

bool is_type_predicate(Cell const& routine, std::uint32_t shape)
{
    std::int32_t const index = routines::entry_index(routine);
    if (routines::tested_type_at(index) < 0 && !routines::tested_typeset_word_at(index)) return false;
    Cell const* const entries = known_descriptors(routine);
    std::uint32_t const leading = shape & call_shape_leading_mask;
    if (leading == 0 || argument_kind(entries[0]) != ArgumentKind::Evaluated) return false;
    for (std::uint32_t i = 1; i < leading; ++i)
        if (argument_kind(entries[i]) != ArgumentKind::NotFetched) return false;
    return true;
}

bool takes_evaluated(Cell const& function, std::uint32_t shape, std::uint32_t count)
{
    if (!(shape & call_shape_simple) || (shape & call_shape_trailing) || (shape & call_shape_leading_mask) != count)
        return false;
    Cell const* const entries = known_descriptors(function);
    for (std::uint32_t i = 0; i < count; ++i)
        if (argument_kind(entries[i]) != ArgumentKind::Evaluated) return false;
    return true;
}

bool takes_condition_and_blocks(Cell const& native, std::uint32_t shape, std::uint32_t blocks)
{
    if ((shape & call_shape_leading_mask) != blocks + 1) return false;
    Cell const* const entries = known_descriptors(native);
    if (argument_kind(entries[0]) != ArgumentKind::Evaluated) return false;
    for (std::uint32_t i = 0; i < blocks; ++i)
        if (argument_kind(entries[1 + i]) != ArgumentKind::Evaluated || !typeset::has(entries[1 + i], type_ids::block))
            return false;
    return true;
}

}
