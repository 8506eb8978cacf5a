// Faces and system/view as the back end reads them.

#include "view/terminal/face_access.h"

#include <array>

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/handle.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "view/terminal/backend.h"

namespace xol::tui {

namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(Name::count)> spellings
    = { "type", "offset", "size", "text", "color", "flags", "rate", "pane", "state", "system", "view", "awake",
          "screens", "platform", "mouse-event?", "done" };
// Filled by make_names. Until it runs, every entry is a default SymbolId, so field_of, view_member
// and symbol_of give useful answers only after make_names.
std::array<SymbolId, static_cast<std::size_t>(Name::count)> symbols {};

// The answer points into the context's value storage. set_field_quietly writes through it at once,
// and field_of copies from it at once.
Cell* field_cell(Cell const& object, Name name)
{
    if (cell::type_of(object) != type_ids::object) return nullptr;
    NodeId const context = object::context_of(object);
    std::int32_t const slot = context::find_word(context, symbols[static_cast<std::size_t>(name)], true);
    // A negative slot means the context has no such word, and the caller gets null.
    return slot < 0 ? nullptr : context::values_at(context, static_cast<std::uint32_t>(slot));
}

}

void make_names()
{
    // Each spelling is resolved to its canonical symbol, so a lookup matches a field however a
    // script cased it.
    for (std::size_t i = 0; i < spellings.size(); ++i) symbols[i] = symbol::resolve(symbol::make(spellings[i]));
}

SymbolId symbol_of(Name name)
{
    return symbols[static_cast<std::size_t>(name)];
}

Cell field_of(Cell const& object, Name name)
{
    Cell const* found = field_cell(object, name);
    return found ? *found : none_value;
}

// Writes straight into the context's slot, so no change handler of the object runs. A value that
// is no object, or an object without the field, leaves everything as it was.
void set_field_quietly(Cell const& object, Name name, Cell const& value)
{
    Cell const copy = value;
    if (Cell* found = field_cell(object, name)) *found = copy;
}

Cell view_member(Name name)
{
    // The global context is wrapped as an object cell so the same field lookup reaches system.
    // Each field_of step yields none when a level is missing or is no object, so a broken chain
    // ends in none.
    Cell const global = cell::make(type_ids::object, context::global(), 0, no_node);
    return field_of(field_of(field_of(global, Name::system), Name::view), name);
}

std::u32string code_points_of(Cell const& value)
{
    std::u32string text;
    if (cell::type_of(value) != type_ids::string) return text;
    std::uint32_t const length = string::rs_length_q(value);
    text.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) text += static_cast<char32_t>(string::char_at(value, i));
    return text;
}

WidgetId widget_of_face(Cell const& face)
{
    Cell const face_state = field_of(face, Name::face_state);
    // The state must be a non-empty block whose first value is a handle. Anything else yields
    // no_widget.
    if (cell::type_of(face_state) != type_ids::block || block::rs_length_q(face_state) == 0) return no_widget;
    Cell const handle_value = block::rs_head(face_state)[0];
    if (cell::type_of(handle_value) != type_ids::handle) return no_widget;
    WidgetId const id = handle::value_of(handle_value);
    // The id is checked against the live widgets, so a handle left by a widget that is gone
    // answers no_widget.
    return find_widget(id) ? id : no_widget;
}

}
