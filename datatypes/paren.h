// paren!: a block that the evaluator evaluates in place. It molds in parentheses and inherits everything
// else from block!, sort included; trim is not available.
#pragma once

#include <cstdint>

#include "datatypes/action_table.h"

namespace xol::paren {

inline constexpr TypeId type_id = type_ids::paren;

extern DatatypeRecord const record; // registered after block!

}
