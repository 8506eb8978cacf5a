// email!: a user part, "@" and a host part, a child of string! that shares its cell layout and every series
// action. The "@" is part of the text. Paths read and set the two parts by name.
#pragma once

#include "datatypes/action_table.h"
#include "runtime/cell.h"

namespace xol::email {

inline constexpr TypeId type_id = type_ids::email;

extern DatatypeRecord const record; // registered after string!

}
