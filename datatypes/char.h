// char!: one Unicode code point as a value (word 2, 0 to 0x10FFFF). A child of integer!: arithmetic is the
// integer arithmetic with a range check, and random, absolute, even? and odd? are integer!'s own.
#pragma once

#include <cstdint>

#include "datatypes/action_table.h"

namespace xol::char_ {

inline constexpr TypeId type_id = type_ids::char_;
inline constexpr std::uint32_t max_code_point = 0x10FFFF;

inline std::uint32_t get(Cell const& value)
{
    return value.word2;
}
inline Cell make(std::uint32_t code_point)
{
    return Cell { type_id, 0, code_point, 0 };
}

std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit);

extern DatatypeRecord const record; // parent integer!

}
