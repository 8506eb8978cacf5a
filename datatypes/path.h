// path! and its children lit-path!, set-path! and get-path!: cell series with the layout of block! that the
// evaluator walks step by step. As data they behave like blocks; they differ in their text and in a few
// actions (no random, sort or trim).
#pragma once

#include "datatypes/action_table.h"

namespace xol::path {

inline constexpr TypeId type_id = type_ids::path;

extern DatatypeRecord const record; // registered after block!

}

namespace xol::lit_path {

inline constexpr TypeId type_id = type_ids::lit_path;
extern DatatypeRecord const record; // registered after path!

}

namespace xol::set_path {

inline constexpr TypeId type_id = type_ids::set_path;
extern DatatypeRecord const record; // registered after path!

}

namespace xol::get_path {

inline constexpr TypeId type_id = type_ids::get_path;
extern DatatypeRecord const record; // registered after path!

}
