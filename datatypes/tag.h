// tag!: text between angle brackets, a child of string! that shares its cell layout and every series action.
// The brackets are not stored: the text is what lies between them, and only the printed forms add them.
#pragma once

#include "datatypes/action_table.h"
#include "runtime/cell.h"

namespace xol::tag {

inline constexpr TypeId type_id = type_ids::tag;

extern DatatypeRecord const record; // registered after string!

}
