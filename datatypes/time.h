// time!: a signed duration or time of day as seconds, a 64-bit float in words 2 and 3 where float! keeps
// its double. float!'s arithmetic, comparison and rounding do the numeric work; time! adds its making, its
// text, its fields and the rules that keep results times.
//
// Fields: the hour is the seconds divided by 3600, truncated; the minute the whole minutes of the
// magnitude within its hour (0 to 59); the second the seconds within the minute, signed like the time.
// A time whose hour does not fit an integer!, or that is not finite, has no fields: reading or setting
// one raises math overflow.
#pragma once

#include <cstdint>

#include "datatypes/action_table.h"
#include "runtime/cell.h"

namespace xol::time {

inline constexpr TypeId type_id = type_ids::time;

inline double get(Cell const& value)
{
    return cell::float_payload(value);
}
inline Cell make(double seconds)
{
    Cell value { type_id, 0, 0, 0 };
    cell::set_float_payload(value, seconds);
    return value;
}

extern DatatypeRecord const record; // registered after float!

}
