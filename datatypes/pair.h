// pair!: two 32-bit integers written 10x20, for sizes, offsets and coordinates. Arithmetic stays in
// integers while it is exact; an inexact result belongs to point2D!.
// Cell: word 2 holds x and word 3 y, signed; word 1 carries nothing.
#pragma once

#include <cstdint>

#include "datatypes/action_table.h"

namespace xol::pair {

inline constexpr TypeId type_id = type_ids::pair;

inline std::int32_t x(Cell const& value)
{
    return static_cast<std::int32_t>(value.word2);
}
inline std::int32_t y(Cell const& value)
{
    return static_cast<std::int32_t>(value.word3);
}

inline Cell make(std::int32_t x_value, std::int32_t y_value)
{
    return Cell { type_id, 0, static_cast<std::uint32_t>(x_value), static_cast<std::uint32_t>(y_value) };
}

// What a path step reads of the pair by `selector` (the integers 1 and 2, the words x and y): its coordinate,
// an integer!; false where the step raises instead.
bool read_coordinate(Cell const& pair, Cell const& selector, Cell& coordinate);
// What a path step sets: the coordinate of `pair` by `selector` made `value`; false, with the pair unchanged,
// where the step raises instead (another selector, a value that is no integer!).
bool write_coordinate(Cell& pair, Cell const& selector, Cell const& value);

extern DatatypeRecord const record; // no parent

}
