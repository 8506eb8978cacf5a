// Path evaluation: a head word, then one step per element through the current value's path action; a
// function met on the way is called with the remaining elements as its refinements.

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/datatype.h"
#include "datatypes/map.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "interpreter/actions.h"
#include "interpreter/calls.h"
#include "interpreter/evaluator.h"
#include "interpreter/trace.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::interp {

namespace {

// The functions a path may call: an op! is called only as an infix operator.
bool is_function_type(TypeId type)
{
    return type_ids::is_function(type) && type != type_ids::op;
}

Cell const& path_cell(Cell const& path, std::uint32_t index)
{
    return node::buffer(path.word2)->head_cell()[index];
}

// The selector an element stands for: a get-word's value, a paren's value, else the element itself.
Cell selector_of(Cell const& element)
{
    switch (cell::type_of(element)) {
    case type_ids::get_word:
        return *word::get_value(element);
    case type_ids::paren: {
        eval_block(element, false);
        Cell const value = stack::state.top[-1];
        stack::pop(1);
        return value;
    }
    default:
        return element;
    }
}

// After a call reached through the path: its result where the path's result mode asks.
void place_call_result(Cell* result, bool pushed)
{
    if (pushed) return;
    stack::set_only_result(*result);
}

// The owner of a value set by a path's last step hears of the change when the value's parent is an object
// with change handlers, reached through a word, or a block or path.
bool owner_hears(Cell const& parent, Cell const& previous)
{
    TypeId const parent_type = cell::type_of(parent);
    return (parent_type == type_ids::object && object::events_of(parent) != no_node
               && cell::type_of(previous) == type_ids::word)
        || type_ids::is_any_block(parent_type);
}

// A set-path keeps each level it passes on the value stack: the value stepped into, the selector, that
// value's parent and the element before.
constexpr std::uint32_t level_size = 4;

void push_level(Cell const& value, Cell const& selector, Cell const& parent, Cell const& previous)
{
    stack::push(value);
    stack::push(selector);
    stack::push(parent);
    stack::push(previous);
}

// A value held in its cell (a scalar!, an event!) changes as a copy: a set step answers the changed value,
// which goes back where the value was taken from, by a set step on its holder or by setting the head word.
// A holder that is itself held in its cell changes in turn, up to the first that is not (a block,
// an object) or to the head word. `levels` counts the levels kept at `chain`.
void store_back(
    Cell& changed, Cell const& path, Cell& head, Cell const* chain, std::uint32_t levels, bool case_sensitive)
{
    while (levels > 0) {
        --levels;
        Cell const* level = chain + levels * level_size;
        PathStep const step {
            .value = level[0],
            .element = level[1],
            .new_value = &changed,
            .path = &path,
            .parent = &level[2],
            .previous_element = &level[3],
            .position = static_cast<std::int32_t>(levels + 1),
            .case_sensitive = case_sensitive,
            .get = false,
            .last_element = true,
            .signal_owner = levels + 2 >= 3 && owner_hears(level[2], level[3]),
        };
        Cell const answer = actions::eval_path_typed(step);
        if (!type_ids::is_held_in_cell(cell::type_of(level[0]))) return;
        changed = answer;
    }
    word::set(head, changed);
}

// A method call: the function found at `index` is called with the rest of the path as its refinements.
std::uint32_t call_through_path(Cell const& function, Cell const& path, std::uint32_t index, Cell const& element,
    Code const& code, std::uint32_t position, PathUse use, Cell* entry_top)
{
    Rooted name(element);
    CallSite const site { .code = code,
        .position = position,
        .path = &path,
        .path_rest = index + 1,
        .name = &*name,
        .mode = call_evaluate,
        .infix = false,
        .pushed = true };
    position = call_by_type(function, site);
    if (stack::has_pending()) return position;
    place_call_result(entry_top, use.pushed);
    if (trace::state.on) {
        std::uint32_t const length = node::buffer(path.word2)->length();
        trace::event(trace::exit, &path, static_cast<std::int32_t>(length), nullptr, entry_top);
    }
    return position;
}

// An object's field read by a word element: its slot found without hashing when known, its value read in
// place. Answers false when the step needs the object's path action (a missing or unset field, any other
// element).
bool read_field(Cell const& object, Cell const& selector, Cell& next)
{
    TypeId const type = cell::type_of(selector);
    if (type < type_ids::word || type > type_ids::lit_word) return false;
    std::int32_t const slot = object::path_slot(object, selector);
    if (slot < 0) return false;
    Cell const& found = *context::values_at(object::context_of(object), static_cast<std::uint32_t>(slot));
    if (cell::type_of(found) == type_ids::unset) return false;
    next = found;
    return true;
}

// A reading step that runs no code and raises nothing: an object's field by a word, a block's or a text's
// value by an integer (a get-word element selects by its value). The path actions of those types are
// skipped, not changed: a step they would refuse, or that needs more, answers false and takes them.
// `selected` is the selector the step used, as a set-path's level keeps it.
[[gnu::always_inline]] inline bool read_step(Cell const& value, Cell const& element, Cell& selected, Cell& next)
{
    TypeId const type = cell::type_of(value);
    if (type == type_ids::object) {
        selected = element;
        return read_field(value, element, next);
    }
    if (!type_ids::is_series(type)) return false;
    Cell const* selector = &element;
    if (cell::type_of(element) == type_ids::get_word) {
        selector = word::find_value(element);
        if (!selector) return false;
    }
    if (cell::type_of(*selector) != type_ids::integer) return false;
    if (type == type_ids::block) {
        // A block's item within the buffer is read in place, as pick reads it; the other cases (none for
        // an index outside, a count back from the position) are pick's own.
        if (Cell const* const item = block::item_at(value, cell::integer_payload(*selector))) {
            selected = *selector;
            next = *item;
            return true;
        }
    }
    TypeActions const& actions = datatype::actions(type);
    if (actions.eval_path != &block::eval_path && actions.eval_path != &string::eval_path) return false;
    selected = *selector;
    next = actions.pick(value, cell::integer_payload(*selector), *selector);
    return true;
}

// Where a path stands when its remaining steps go through the general loop: the element the next step
// takes, the value reached, the one it was taken from and the element that reached it.
struct Reached {
    std::uint32_t index;
    Cell current;
    Cell parent;
    Cell previous;
};

// The value a path's first step is taken from, as its parent: the owner of the head word's context when
// that is neither the global context nor an object's (a function's frame, for instance).
Cell head_parent(Cell const& head)
{
    NodeId const context = head.word1;
    if (context != no_node && context != context::global()) {
        Cell const& owner = context::owner_of(context);
        if (cell::type_of(owner) != type_ids::object && cell::type_of(owner) != type_ids::unset) return owner;
    }
    return none_value;
}

// The steps from `reached` on, each through the value's path action unless read_step serves it, then the
// result placed. The levels a set-path passed before `reached` are on the value stack from `entry_top`.
std::uint32_t general_steps(Rooted& path, Rooted& head, Reached const& reached, Code const& code,
    std::uint32_t position, PathUse use, Cell* entry_top)
{
    auto const [mode, pushed, case_sensitive] = use;
    std::uint32_t const length = node::buffer(path->word2)->length();
    std::uint32_t const element_count = length - path->word1;
    // The value reached, the one it was taken from and the element that reached it; the element and its
    // selector of the step under way. Rooted once for the whole path: a step may run code.
    Rooted current(reached.current);
    Rooted parent(reached.parent);
    Rooted previous(reached.previous);
    Rooted element(*head);
    Rooted selector(*head);
    for (std::uint32_t index = reached.index; index < length; ++index) {
        *element = path_cell(*path, index);
        bool const last = index + 1 == length;
        bool const setting = mode == PathMode::Set && last;
        Cell next;
        if (!trace::state.on && state.specialise && !setting && read_step(*current, *element, *selector, next)) {
            // The common steps: nothing run, nothing allocated.
            if (mode == PathMode::Set) push_level(*current, *selector, *parent, *previous);
        } else {
            if (trace::state.on)
                trace::event(trace::fetch, &*path, static_cast<std::int32_t>(index), nullptr, &*element);
            *selector = selector_of(*element);
            if (trace::state.on)
                trace::event(trace::push, &*path, static_cast<std::int32_t>(index), nullptr, &*selector);
            if (cell::type_of(*selector) == type_ids::unset) fire_error(err::script::invalid_path, &*path, &*element);
            bool const signal_owner = setting && element_count >= 3 && owner_hears(*parent, *previous);
            if (mode == PathMode::Set && !last) push_level(*current, *selector, *parent, *previous);
            PathStep const step {
                .value = *current,
                .element = *selector,
                .new_value = setting ? stack::state.base : nullptr,
                .path = &*path,
                .parent = &*parent,
                .previous_element = &*previous,
                .position = static_cast<std::int32_t>(index - path->word1),
                .case_sensitive = case_sensitive,
                .get = mode == PathMode::Get,
                .last_element = last,
                .signal_owner = signal_owner,
            };
            next = actions::eval_path_typed(step);
        }
        if (mode == PathMode::Evaluate && is_function_type(cell::type_of(next))) {
            stack::cut_to(entry_top);
            return call_through_path(next, *path, index, *element, code, position, use, entry_top);
        }
        *parent = *current;
        *current = next;
        *previous = *element;
    }
    if (mode == PathMode::Set && type_ids::is_held_in_cell(cell::type_of(*parent))) {
        Rooted changed(*current);
        store_back(*changed, *path, *head, entry_top, element_count - 2, case_sensitive);
    }
    if (trace::state.on) trace::event(trace::exit, &*path, static_cast<std::int32_t>(length), nullptr, &*current);
    stack::cut_to(entry_top);
    if (mode != PathMode::Set) {
        if (pushed) {
            stack::push(*current);
        } else {
            stack::set_only_result(*current);
        }
    }
    return position;
}

// The last step of a path when no read_step serves it (or it sets), through the value's path action, with
// a selector that needs no code: the element itself, or a get-word's value. The action may run code and
// allocate, so whatever is used after it is rooted first. Answers false, with nothing done, when the step
// needs the general steps: a paren, a selector unbound or unset (the general steps raise), or a set on a
// value held in its cell (its holders change in turn). `position` becomes the position after the path.
bool last_step(
    Cell const& given, Reached const& reached, Code const& code, std::uint32_t& position, PathUse use, Cell* entry_top)
{
    PathMode const mode = use.mode;
    bool const setting = mode == PathMode::Set;
    Cell const element = path_cell(given, reached.index);
    if (setting && type_ids::is_held_in_cell(cell::type_of(reached.current))) return false;
    Cell const* selector = &element;
    TypeId const element_type = cell::type_of(element);
    if (element_type == type_ids::paren) return false;
    if (element_type == type_ids::get_word) {
        selector = word::find_value(element);
        if (!selector) return false;
    }
    if (cell::type_of(*selector) == type_ids::unset) return false;
    std::uint32_t const element_count = node::buffer(given.word2)->length() - given.word1;
    Rooted path(given);
    Rooted value(reached.current);
    Rooted name(element);
    Rooted parent(reached.parent);
    Rooted previous(reached.previous);
    PathStep const step {
        .value = reached.current,
        .element = *selector,
        .new_value = setting ? stack::state.base : nullptr,
        .path = &*path,
        .parent = &*parent,
        .previous_element = &*previous,
        .position = static_cast<std::int32_t>(reached.index - given.word1),
        .case_sensitive = use.case_sensitive,
        .get = mode == PathMode::Get,
        .last_element = true,
        .signal_owner = setting && element_count >= 3 && owner_hears(reached.parent, reached.previous),
    };
    Cell const next = actions::eval_path_typed(step);
    if (mode == PathMode::Evaluate && is_function_type(cell::type_of(next))) {
        stack::cut_to(entry_top);
        position = call_through_path(next, *path, reached.index, *name, code, position, use, entry_top);
        return true;
    }
    *value = next;
    // The action may have run code that switched tracing on: the path then ends as a traced one does.
    if (trace::state.on) {
        std::uint32_t const length = node::buffer(path->word2)->length();
        trace::event(trace::exit, &*path, static_cast<std::int32_t>(length), nullptr, &*value);
    }
    stack::cut_to(entry_top);
    if (setting) return true;
    if (use.pushed) {
        stack::push(*value);
    } else {
        stack::set_only_result(*value);
    }
    return true;
}

// A map's key as the last step: read or set through the map's own functions, which the map's path action
// calls, without the action's dispatch and with only what is used after the look-up rooted. Answers false,
// with nothing done, when the key needs the general steps (a paren, a selector unbound or unset, a type
// that cannot be a key: the path action raises for those). `position` becomes the position after the path.
bool map_step(Cell const& given, std::uint32_t index, Cell const& map, Code const& code, std::uint32_t& position,
    PathUse use, Cell* entry_top)
{
    Cell const element = path_cell(given, index);
    Cell const* selector = &element;
    TypeId const element_type = cell::type_of(element);
    if (element_type == type_ids::get_word) {
        selector = word::find_value(element);
        if (!selector) return false;
    }
    Cell const key = *selector;
    if (!map::valid_key_q(cell::type_of(key))) return false;
    Rooted path(given);
    if (use.mode == PathMode::Set) {
        map::put(map, key, *stack::state.base, use.case_sensitive, &*path);
        if (trace::state.on) {
            std::uint32_t const length = node::buffer(path->word2)->length();
            Cell const value = *stack::state.base;
            trace::event(trace::exit, &*path, static_cast<std::int32_t>(length), nullptr, &value);
        }
        stack::cut_to(entry_top);
        return true;
    }
    Rooted kept_map(map);
    Rooted name(element);
    Rooted value(map::value_of(map, key, use.case_sensitive));
    if (use.mode == PathMode::Evaluate && is_function_type(cell::type_of(*value))) {
        stack::cut_to(entry_top);
        position = call_through_path(*value, *path, index, *name, code, position, use, entry_top);
        return true;
    }
    if (trace::state.on) {
        std::uint32_t const length = node::buffer(path->word2)->length();
        trace::event(trace::exit, &*path, static_cast<std::int32_t>(length), nullptr, &*value);
    }
    stack::cut_to(entry_top);
    if (use.pushed) {
        stack::push(*value);
    } else {
        stack::set_only_result(*value);
    }
    return true;
}

// Every path when tracing, and the paths the quick walk leaves: the head checked and fetched with its
// events, then the general steps.
std::uint32_t general_path(Cell const& given, Code const& code, std::uint32_t position, PathUse use)
{
    PathMode const mode = use.mode;
    Rooted path(given);
    std::uint32_t const length = node::buffer(path->word2)->length();
    std::uint32_t const head_index = path->word1;
    if (head_index >= length) fire_error(err::script::empty_path);
    if (trace::state.on) {
        trace::event(trace::enter, &*path, static_cast<std::int32_t>(head_index), nullptr, nullptr);
        Cell const fetched = path_cell(*path, head_index);
        trace::event(trace::fetch, &*path, static_cast<std::int32_t>(head_index), nullptr, &fetched);
    }
    Cell* const entry_top = stack::state.top;

    Rooted head(path_cell(*path, head_index));
    if (cell::type_of(*head) != type_ids::word) fire_error(err::script::word_first, &*path);
    Cell const head_value = *word::get_value(*head);
    TypeId const head_type = cell::type_of(head_value);
    if (is_function_type(head_type)) {
        if (mode == PathMode::Set) fire_error(err::script::invalid_path_set, &*path);
        if (mode == PathMode::Get) fire_error(err::script::invalid_path_get, &*path);
        return call_through_path(head_value, *path, head_index, *head, code, position, use, entry_top);
    }
    if (head_type == type_ids::unset) fire_error(err::script::unset_path, &*path, &*head);
    if (trace::state.on) trace::event(trace::push, &*path, static_cast<std::int32_t>(head_index), nullptr, &head_value);
    Reached const reached {
        .index = head_index + 1, .current = head_value, .parent = head_parent(*head), .previous = *head
    };
    return general_steps(path, head, reached, code, position, use, entry_top);
}

}

// Without tracing, a path walks its steps with plain cells while each step is one read_step serves (or an
// object field set in place): none of those runs code or allocates, so nothing needs rooting and the path's
// buffer stays where it is. The first step that needs more hands the path, where it stands, to the general
// steps; a function met is called as the general steps call it. Anything unusual at the head (an empty
// path, a head that is no bound word, an unset or missing value, a function in a get or set) goes to the
// general path, which raises what it should.
std::uint32_t eval_path(Cell const& given, Code const& code, std::uint32_t position, PathUse use)
{
    if (trace::state.on || !state.specialise) return general_path(given, code, position, use);
    PathMode const mode = use.mode;
    std::uint32_t const length = node::buffer(given.word2)->length();
    std::uint32_t const head_index = given.word1;
    // A set-path needs a step to set.
    if (head_index >= length || (mode == PathMode::Set && length - head_index < 2))
        return general_path(given, code, position, use);
    Cell const head = path_cell(given, head_index);
    Cell const* const head_value = cell::type_of(head) == type_ids::word ? word::find_value(head) : nullptr;
    if (!head_value) return general_path(given, code, position, use);
    Cell current = *head_value;
    TypeId const head_type = cell::type_of(current);
    if (head_type == type_ids::unset) return general_path(given, code, position, use);
    Cell* const entry_top = stack::state.top;
    if (is_function_type(head_type)) {
        if (mode != PathMode::Evaluate) return general_path(given, code, position, use);
        Rooted path(given);
        return call_through_path(current, *path, head_index, head, code, position, use, entry_top);
    }

    // The element before a step is the path's cell before it, read when asked for. The value the first
    // step is taken from is worked out only when something asks for it.
    Cell parent = current;
    std::uint32_t index = head_index + 1;
    for (; index < length; ++index) {
        Cell const element = path_cell(given, index);
        bool const last = index + 1 == length;
        if (mode == PathMode::Set && last) {
            if (!object::set_field_quietly(current, element, *stack::state.base)) break;
            stack::cut_to(entry_top);
            return position;
        }
        Cell selector;
        Cell next;
        if (!read_step(current, element, selector, next)) break;
        if (mode == PathMode::Set) {
            if (index == head_index + 1) parent = head_parent(head);
            push_level(current, selector, parent, path_cell(given, index - 1));
        }
        if (mode == PathMode::Evaluate && is_function_type(cell::type_of(next))) {
            stack::cut_to(entry_top);
            Rooted path(given);
            return call_through_path(next, *path, index, element, code, position, use, entry_top);
        }
        parent = current;
        current = next;
    }
    if (index + 1 == length && cell::type_of(current) == type_ids::map
        && map_step(given, index, current, code, position, use, entry_top))
        return position;
    if (index < length) {
        if (index == head_index + 1) parent = head_parent(head);
        Reached const reached {
            .index = index, .current = current, .parent = parent, .previous = path_cell(given, index - 1)
        };
        if (index + 1 == length && last_step(given, reached, code, position, use, entry_top)) return position;
        Rooted path(given);
        Rooted kept_head(head);
        return general_steps(path, kept_head, reached, code, position, use, entry_top);
    }
    stack::cut_to(entry_top);
    if (use.pushed) {
        stack::push(current);
    } else {
        stack::set_only_result(current);
    }
    return position;
}

void eval_path_alone(Cell const& path, PathMode mode, bool case_sensitive)
{
    Rooted kept(path);
    Code const code { *kept, 0 };
    eval_path(*kept, code, 0, { .mode = mode, .pushed = mode != PathMode::Set, .case_sensitive = case_sensitive });
    if (stack::has_pending()) stack::rethrow_pending();
}

}
