// logic!: true and false (word 1 holds 1 or 0), and the truth tests every condition goes through: every
// value is true except none! and false; an unset! where a condition is required is an error.
#pragma once

#include "datatypes/action_table.h"

namespace xol {

// The shared logic! cells: code that needs the value in a cell copies them.
inline constexpr Cell true_value { type_ids::logic, 1, 0, 0 };
inline constexpr Cell false_value { type_ids::logic, 0, 0, 0 };

namespace logic {

inline constexpr TypeId type_id = type_ids::logic;

inline bool get(Cell const& value)
{
    return value.word1 != 0;
}
inline Cell make(bool flag)
{
    return flag ? true_value : false_value;
}
Cell* set_result(bool flag); // into the current call's result cell; answers it

// The condition rule without the unset! check: false for none! and false, true for everything else.
inline bool true_q(Cell const& value)
{
    TypeId const type = cell::type_of(value);
    return type != type_ids::none && (type != type_ids::logic || value.word1 != 0);
}

// Compiled code's test after a condition: the truth of the result cell; an unset! result raises script
// no-return.
bool result_true_q();

extern DatatypeRecord const record; // no parent

}

}
