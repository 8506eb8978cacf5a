// The actions every datatype may implement, one typed slot each, in the one order all datatypes share
// (datatypes/action_slots.h, generated from library/boot.xol). A datatype module names the slots it
// implements; every slot it leaves out takes its parent's entry, and one the type must not take is marked
// `refuse` (the action then raises "does not allow" for that type). A type without a parent has no entry in
// the slots it leaves out. Registration resolves the table once, so dispatch is one indexed load.
#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "datatypes/action_slots.h"
#include "datatypes/action_types.h"

namespace xol {

struct RefuseTag { };
inline constexpr RefuseTag refuse {};

// A slot as a module declares it: a function, `refuse`, or (not named) the parent's entry.
template <typename Function> struct ActionSlot {
    Function function = nullptr;
    bool inherits = true;

    constexpr ActionSlot() = default;
    constexpr ActionSlot(Function given)
        : function(given)
        , inherits(false)
    {
    }
    constexpr ActionSlot(RefuseTag)
        : inherits(false)
    {
    }
};

template <typename Function> using ResolvedSlot = Function;

using ActionTable = ActionsOf<ActionSlot>; // as a module declares it
using TypeActions = ActionsOf<ResolvedSlot>; // as dispatch reads it, parents resolved

inline constexpr int action_count
    = static_cast<int>(std::tuple_size_v<decltype(members_of(std::declval<TypeActions&>()))>);

// Calls visit(declared slot, parent's entry, resolved entry) for every action, in action order, for the
// code that treats them all alike.
template <typename Visit>
void for_each_action(ActionTable const& declared, TypeActions const& parent, TypeActions& resolved, Visit&& visit)
{
    auto const declared_members = members_of(declared);
    auto const parent_members = members_of(parent);
    auto const resolved_members = members_of(resolved);
    [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        (visit(std::get<Index>(declared_members), std::get<Index>(parent_members), std::get<Index>(resolved_members)),
            ...);
    }
    (std::make_index_sequence<action_count> {});
}

inline constexpr TypeId no_parent = 0;

struct DatatypeRecord {
    TypeId id;
    TypeId parent;
    char const* name; // with its "!"
    ActionTable actions;
};

}
