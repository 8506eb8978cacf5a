// The action entries' shared helpers: the slot look-up with its error, and the reading of refinement
// positions from the current call frame.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "datatypes/logic.h"
#include "datatypes/registry.h"
#include "interpreter/actions.h"
#include "runtime/stack.h"

namespace xol::actions::detail {

// Raises script expect-arg: the calling word, the datatype, and the word of the caller's first argument.
[[noreturn]] void fire_not_allowed(TypeId type);

// The slot of `type` for one action; an empty slot raises expect-arg for that type.
template <typename Function> Function lookup(TypeId type, Function TypeActions::*slot)
{
    // An unregistered type reads an all-empty row, as does an id past the table.
    Function const found = datatype::is_registered(type) ? datatype::actions(type).*slot : nullptr;
    if (!found) fire_not_allowed(type);
    return found;
}

template <typename Function> Function lookup_of(Cell const& value, Function TypeActions::*slot)
{
    return lookup(cell::type_of(value), slot);
}

// Argument cells of the running call. They sit on the value stack, which never moves and is marked at
// every collection, so slots may take them by reference.
inline Cell& argument(std::uint32_t index)
{
    return stack::state.base[index];
}

inline bool used(std::int32_t position)
{
    return position >= 0;
}

// A refinement with arguments: its first argument cell, nullptr when unused. Its arguments can never
// begin at the base (the first mandatory argument lives there), so a position of 0 counts as unused too.
inline Refinement refinement_argument(std::int32_t position)
{
    return position > 0 ? stack::state.base + position : nullptr;
}

inline void set_result(Cell const& result)
{
    stack::set_last(result);
}

// The entries made for one slot, by the slot's type.

// The arithmetic and the index moves: the slot reads the frame and writes the result itself.
template <action_types::FromFrame TypeActions::*Slot> void from_frame(std::int32_t const*)
{
    lookup_of(argument(0), Slot)();
}

// One argument, and the slot's answer is the result.
template <action_types::Unary TypeActions::*Slot> void unary(std::int32_t const*)
{
    Cell const& value = argument(0);
    set_result(lookup_of(value, Slot)(value));
}

// One argument, and the slot's answer as a logic! is the result.
template <action_types::Predicate TypeActions::*Slot> void predicate(std::int32_t const*)
{
    Cell const& value = argument(0);
    set_result(logic::make(lookup_of(value, Slot)(value)));
}

// How an action is reached: through the word its spec in library/boot.xol names, or only by C++ code
// with machine arguments (eval-path, compare), or not at all (set-path).
enum class Reach { Word, CodeOnly };

// A row of the action table (interpreter/actions_table.h, generated from library/boot.xol): row i is
// action i + 1.
struct Row {
    std::string_view name; // the language name, as the action's spec names it
    Entry entry; // nullptr for set-path
    Reach reach = Reach::Word;
};

// The row of an action whose entry is made for its slot: from_frame, unary or predicate, by the slot's type.
template <auto Slot> consteval Row slot_row(std::string_view name)
{
    using SlotType = decltype(Slot);
    Entry entry = nullptr;
    if constexpr (std::is_same_v<SlotType, action_types::FromFrame TypeActions::*>) {
        entry = from_frame<Slot>;
    } else if constexpr (std::is_same_v<SlotType, action_types::Unary TypeActions::*>) {
        entry = unary<Slot>;
    } else {
        static_assert(
            std::is_same_v<SlotType, action_types::Predicate TypeActions::*>, "no entry is made for this slot");
        entry = predicate<Slot>;
    }
    return { .name = name, .entry = entry, .reach = Reach::Word };
}

}
