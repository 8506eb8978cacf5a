// What the back end reads of the language's side: a face's facets, the widget a face's state names, and the
// members of system/view. Members are found by name at each use: the objects may be remade or replaced by
// scripts at any time.
#pragma once

#include <string>
#include <string_view>

#include "runtime/cell.h"
#include "view/terminal/widgets.h"

namespace xol::tui {

// The names looked up, as symbols made once at start-up.
enum class Name : std::uint8_t {
    type,
    offset,
    size,
    text,
    color,
    flags,
    rate,
    pane,
    face_state, // "state"
    system,
    view,
    awake,
    screens,
    platform,
    mouse_event_q,
    done,
    count,
};
void make_names();
SymbolId symbol_of(Name); // the canonical symbol

// The value of the object's field, or none when the value is no object or has no such field.
Cell field_of(Cell const& object, Name);
// Sets the object's field without telling its handlers; nothing when the field is missing.
void set_field_quietly(Cell const& object, Name, Cell const& value);
// The member of system/view, or none while system/view is no object.
Cell view_member(Name);
// A string's characters from its index, as the text drawing takes them; "" for a value that is no string.
std::u32string code_points_of(Cell const& string);
// The widget the face's state names (its first value, a handle!); no_widget for none or a stale one.
WidgetId widget_of_face(Cell const& face);

}
