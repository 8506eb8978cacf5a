// ref!: a name after "@", a child of string! that shares its cell layout and most series actions. The "@"
// is not stored: mold writes it, form leaves it out.
#pragma once

#include "datatypes/action_table.h"
#include "runtime/cell.h"

namespace xol::ref {

inline constexpr TypeId type_id = type_ids::ref;

extern DatatypeRecord const record; // registered after string!

}
