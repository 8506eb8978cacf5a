// event!: what the GUI hands to the global event functions and to face actors. One cell, read through
// paths and pick; only its type can be changed.
// Cell: word 1 the type code (0 until a type is set); word 3 the flags (event_flag bits). Word 2 is the node
// of a block, or 0 when there is none: for an event a script made (flag own_fields, key code in bits 0-15)
// its four fields face, window, offset and picked; for one the back end made, the record of what it
// dispatched: the face, the offset as a point2D! and the integer (key code, wheel delta or index). The
// record is the event's own copy: an event kept after its dispatch reads the same fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "datatypes/action_table.h"

namespace xol::event {

inline constexpr TypeId type_id = type_ids::event;

inline std::int32_t type_code(Cell const& event)
{
    return static_cast<std::int32_t>(event.word1);
}
inline std::uint32_t flags_of(Cell const& event)
{
    return event.word3;
}

// Symbols the events read and write, made by start-up.
void init();

// An event of the back end: the type, a record made by make_record, and the flags.
Cell make_backend(std::int32_t type, Cell const& record, std::uint32_t flags);
// The record of a back-end event. May allocate.
Cell make_record(Cell const& face, float x, float y, std::int32_t value);

extern DatatypeRecord const record; // no parent

}
