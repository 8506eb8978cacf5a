// A field's text edited in place: the caret moves by characters and display columns, characters go in at
// the caret only while the text fits the field, and every change goes through the text's owner, so the face
// hears of it as of a script's change.

#include <algorithm>

#include "datatypes/char.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "runtime/roots.h"
#include "runtime/unicode.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_words.h"
#include "view/terminal/widget_kinds.h"

namespace xol::tui {

namespace {

std::int32_t columns_of(std::uint32_t code)
{
    return std::max(charwidth::columns(code), 0);
}

// The field's text, made a string first when it is none or another value.
Cell field_text(Cell const& face)
{
    Cell const text = facet(face, FaceWord::text);
    if (cell::type_of(text) == type_ids::string) return text;
    Rooted made(string::make(16));
    set_facet(face, FaceWord::text, *made);
    return facet(face, FaceWord::text);
}

std::int32_t field_width(Widget const& widget)
{
    float const width = widget.right - widget.left;
    return width >= 0 ? static_cast<std::int32_t>(std::min(width, 1e6f)) : 0;
}

// Measures the text with the caret at `caret` characters (clamped to the text).
void measure(Widget& widget, Cell const& text, std::int32_t caret)
{
    std::uint32_t const length = string::rs_length_q(text);
    auto const at = static_cast<std::uint32_t>(std::clamp<std::int32_t>(caret, 0, static_cast<std::int32_t>(length)));
    EditState state_now { static_cast<std::int32_t>(at), 0, 0, string::node_of(text) };
    for (std::uint32_t i = 0; i < length; ++i) {
        std::int32_t const width = columns_of(string::char_at(text, i));
        if (i < at) state_now.caret_column += width;
        state_now.text_width += width;
    }
    widget.edit = state_now;
}

}

void sync_edit_state(WidgetId id)
{
    Widget* widget = find_widget(id);
    if (!widget) return;
    Cell const text = facet(widget->face, FaceWord::text);
    if (cell::type_of(text) != type_ids::string) {
        widget->edit = EditState {};
        return;
    }
    std::int32_t const length = static_cast<std::int32_t>(string::rs_length_q(text));
    // Another string, or one cut shorter than the caret: the caret goes to its end. The same string keeps
    // its caret, and its columns are counted again, for a script may have changed any of its characters.
    bool const replaced = widget->edit.text_node != string::node_of(text) || widget->edit.caret_index > length;
    measure(*widget, text, replaced ? length : widget->edit.caret_index);
}

bool field_handler(WidgetId id, std::int32_t type, EventRecord const& record)
{
    if (type != event_type::click && type != event_type::key) return false;
    Widget* widget = find_widget(id);
    if (!widget) return false;
    Rooted face(widget->face);
    Rooted text(field_text(*face));
    widget = find_widget(id);
    if (!widget) return false;
    sync_edit_state(id);
    EditState& edit = widget->edit;
    std::uint32_t const base = string::clamped_index(*text);
    if (type == event_type::click) {
        std::int32_t column = 0;
        std::int32_t index = 0;
        std::int32_t const length = static_cast<std::int32_t>(string::rs_length_q(*text));
        float const wanted = record.x == record.x ? record.x : 0;
        while (index < length) {
            std::int32_t const width = columns_of(string::char_at(*text, static_cast<std::uint32_t>(index)));
            if (static_cast<float>(column + width) > wanted) break;
            column += width;
            ++index;
        }
        measure(*widget, *text, index);
        mark_changed(id);
        return true;
    }
    std::int32_t const code = record.value;
    if (code == 0 || code == key::tab || code == key::enter) return false;
    std::int32_t const length = static_cast<std::int32_t>(string::rs_length_q(*text));
    if (code == 2 || code == key::left) {
        if (edit.caret_index > 0) measure(*widget, *text, edit.caret_index - 1);
    } else if (code == 6 || code == key::right) {
        if (edit.caret_index < length) measure(*widget, *text, edit.caret_index + 1);
    } else if (code == 8 || code == key::backspace) {
        if (edit.caret_index > 0) {
            std::int32_t const at = edit.caret_index - 1;
            auto const position = static_cast<std::int32_t>(base) + at;
            series::tell_owner(*text, "remove", nullptr, position, 1);
            string::remove_at(*text, static_cast<std::uint32_t>(position), 1);
            series::tell_owner(*text, "removed", nullptr, position, 1);
            if (Widget* again = find_widget(id)) measure(*again, *text, at);
        }
    } else if (code < 32 || code == 0x7F) {
        return false;
    } else if (code > 0) {
        auto const character = static_cast<std::uint32_t>(code);
        std::int32_t const width = columns_of(character);
        if (edit.text_width + width > field_width(*widget)) return true;
        std::int32_t const at = edit.caret_index;
        auto const position = base + static_cast<std::uint32_t>(at);
        Rooted inserted(char_::make(character));
        auto const index = static_cast<std::int32_t>(position);
        series::tell_owner(*text, "insert", &*inserted, index, 0);
        string::insert_char_at(string::node_of(*text), position, character);
        series::tell_owner(*text, "inserted", nullptr, index, 1);
        if (Widget* again = find_widget(id)) measure(*again, *text, at + 1);
    } else {
        return false;
    }
    mark_changed(id);
    return true;
}

}
