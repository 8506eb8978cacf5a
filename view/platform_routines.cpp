// The routines of the terminal's platform table (system/view/platform) and of TUI-helpers: each reads its
// arguments from the call frame and answers through the result cell. A handle that no longer names a
// widget, or a face that has none, makes a routine do nothing.

#include "view/platform_routines.h"

#include <algorithm>
#include <string>

#include "datatypes/block.h"
#include "datatypes/float.h"
#include "datatypes/handle.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "interpreter/natives/natives.h"
#include "interpreter/routines.h"
#include "runtime/errors.h"
#include "runtime/ownership.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "runtime/unicode.h"
#include "view/terminal/backend.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/face_access.h"
#include "view/terminal/face_words.h"
#include "view/terminal/text_drawing.h"
#include "view/terminal/widget_kinds.h"

namespace xol::view {

using namespace tui;

namespace {

// A reference into the call frame, so writing through it changes the argument cell itself.
Cell& argument(std::uint32_t index)
{
    return *natives::argument(index);
}

// Every routine's result goes through the last stack cell.
void answer(Cell const& value)
{
    stack::set_last(value);
}

// The error names the value's datatype, not the value.
[[noreturn]] void refuse_type(Cell const& value)
{
    Cell const type = datatype::make(cell::type_of(value));
    fire_error(err::script::invalid_type, &type);
}

// Non-handles, and ids whose widget is gone, both give no_widget, which makes the routines below
// do nothing.
WidgetId widget_of_handle(Cell const& value)
{
    if (cell::type_of(value) != type_ids::handle) return no_widget;
    WidgetId const id = handle::value_of(value);
    return find_widget(id) ? id : no_widget;
}

// ---- Text measurement ----

struct TextWalk {
    // Zero-based position in display columns and lines.
    std::int32_t column = 0;
    std::int32_t line = 0;
};

// The start of each character in display columns and lines: a line feed, or a character that would pass
// the width limit (0 for none), starts the next line.
template <typename Visit> TextWalk walk_text(std::u32string const& text, std::int32_t limit, Visit&& visit)
{
    // Visit gets each character's index, start position and width, and returns false to stop the
    // walk; the position reached is returned.
    TextWalk at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t const code = text[i];
        // A line feed is visited with width 0 at the end of its line, and the line changes after
        // it.
        if (code == U'\n') {
            if (!visit(i, at, 0)) return at;
            at.column = 0;
            ++at.line;
            continue;
        }
        // Negative column widths count as 0.
        std::int32_t const width = std::max(charwidth::columns(code), 0);
        if (limit > 0 && at.column > 0 && at.column + width > limit) {
            at.column = 0;
            ++at.line;
        }
        if (!visit(i, at, width)) return at;
        at.column += width;
    }
    return at;
}

TextExtent extent_of(std::u32string const& text, std::int32_t limit)
{
    // Empty text measures 0x0; any other text has at least one line.
    TextExtent extent { 0, text.empty() ? 0 : 1 };
    // The width is the furthest column any character reaches. For example, "ab\ncde" measures 3x2.
    TextWalk const end = walk_text(text, limit, [&](std::size_t, TextWalk const& at, std::int32_t width) {
        extent.width = std::max(extent.width, at.column + width);
        return true;
    });
    // The end position's line decides the height, so "ab\n" counts two lines.
    if (!text.empty()) extent.height = end.line + 1;
    return extent;
}

std::int32_t width_limit(Cell const& face)
{
    // The x of a pair or point2D size is the wrap limit. A width below 1, above 1e6 or of another
    // type gives 0, meaning no wrapping.
    Cell const size = facet(face, FaceWord::size);
    double width = 0;
    if (cell::type_of(size) == type_ids::pair) width = pair::x(size);
    if (cell::type_of(size) == type_ids::point2d) width = point2d::x(size);
    return width >= 1 && width < 1e6 ? static_cast<std::int32_t>(width) : 0;
}

Cell point_of(TextExtent const& extent)
{
    return point2d::make(static_cast<float>(extent.width), static_cast<float>(extent.height));
}

// ---- Routines ----

void make_null_handle()
{
    answer(handle::make(0, handle::Kind::None));
}

void fetch_all_screens()
{
    answer(none_value);
}

void get_screen_size()
{
    read_terminal_size();
    answer(pair::make(state.columns, state.rows));
}

void size_text()
{
    Cell const face = argument(0);
    Cell const value = argument(1);
    // A none value means the face's own text facet is measured; a value that is neither none nor a
    // string raises an error.
    Cell text = value;
    if (cell::type_of(value) == type_ids::none)
        text = facet(face, FaceWord::text);
    else if (cell::type_of(value) != type_ids::string)
        refuse_type(value);
    // Any text that is not a string, including a face with no text facet, measures as none.
    if (cell::type_of(text) != type_ids::string) {
        answer(none_value);
        return;
    }
    // Measured with limit 0, so only line feeds break lines.
    answer(point_of(extent_of(code_points_of(text), 0)));
}

void on_change_facet()
{
    // owner word value action new index part: a none new value is no value at all, which the hook never reads.
    update_facet(argument(0), argument(1), argument(3), integer::get(argument(5)), integer::get(argument(6)));
    answer(none_value);
}

void do_nothing()
{
    answer(none_value);
}

void update_font()
{
    std::int32_t const flags = integer::get(argument(1));
    // Only these flag values drop the face's face_state; other values leave it as it is.
    if ((flags >= 0 && flags <= 3) || flags == 5) set_field_quietly(argument(0), Name::face_state, none_value);
    answer(none_value);
}

void update_para()
{
    Cell const face_state = facet(argument(0), FaceWord::face_state);
    // The second cell of face_state is taken as the change mask and ORed with the para bit in
    // place, when there is one and it is an integer.
    if (cell::type_of(face_state) == type_ids::block && block::rs_length_q(face_state) >= 2) {
        Cell& mask = block::rs_head(face_state)[1];
        if (cell::type_of(mask) == type_ids::integer) mask = integer::make(integer::get(mask) | changed_facet::para);
    }
    answer(none_value);
}

// Only a window's view ends a loop: faces taken out of a panel leave the loop that shows them running.
void destroy_view()
{
    // The face is rooted across destroy_face, and its type is read before the face is destroyed.
    Rooted face(argument(0));
    bool const window = is_word(facet(*face, FaceWord::type), FaceWord::window);
    destroy_face(*face);
    if (window) gui::post_quit_msg();
    // The current window is redrawn only while some window is still open.
    if (!state.windows.empty()) mark_changed(state.current_window);
    answer(none_value);
}

void detach_image()
{
    ownership::unbind(argument(0));
    answer(none_value);
}

void update_view_routine()
{
    Rooted given(argument(0));
    if (cell::type_of(*given) == type_ids::block) {
        // Every element is checked before any face changes.
        std::uint32_t const length = block::rs_length_q(*given);
        // Each element is checked first, so one non-object raises the error before any face has
        // changed.
        for (std::uint32_t i = 0; i < length; ++i) {
            Cell const each = block::rs_head(*given)[i];
            if (cell::type_of(each) != type_ids::object) refuse_type(each);
        }
        for (std::uint32_t i = 0; i < block::rs_length_q(*given); ++i) {
            Cell const each = block::rs_head(*given)[i];
            // Faces without a face_state block are skipped.
            if (cell::type_of(facet(each, FaceWord::face_state)) == type_ids::block) update_view(each);
        }
    } else if (cell::type_of(*given) == type_ids::object) {
        // A screen face is never updated.
        if (!is_word(facet(*given, FaceWord::type), FaceWord::screen)) update_view(*given);
    } else {
        refuse_type(*given);
    }
    answer(none_value);
}

void refresh_window()
{
    // A stale or non-handle argument makes this do nothing.
    if (WidgetId const id = widget_of_handle(argument(0))) mark_changed(id);
    answer(none_value);
}

void redraw_routine()
{
    if (WidgetId const id = widget_of_face(argument(0))) mark_changed(id);
    answer(none_value);
}

void show_window_routine()
{
    if (WidgetId const id = widget_of_handle(argument(0))) {
        show_window(id);
        mark_changed(id);
    }
    answer(none_value);
}

void make_view_routine()
{
    WidgetId const parent = widget_of_handle(argument(1));
    // A nonzero handle that names no widget makes no view; the answer is then a window handle
    // holding no_widget. A zero handle makes a view with no parent.
    bool const stale_parent = handle::value_of(argument(1)) != 0 && parent == no_widget;
    WidgetId const id = stale_parent ? no_widget : make_view(argument(0), parent);
    answer(handle::make(id, handle::Kind::Window));
}

// An image has no cells to draw into: the commands are checked and its pixels stay as they were.
void draw_image()
{
    // Both arguments are rooted while the commands run.
    Rooted picture(argument(0));
    Rooted commands(argument(1));
    draw::run_on_image(*picture, *commands);
    answer(none_value);
}

void draw_face_routine()
{
    face_flags(facet(argument(0), FaceWord::flags));
    answer(none_value);
}

void do_event_loop()
{
    // The single-pass switch is read straight from the argument cell's first word.
    bool const single_pass = argument(0).word1 != 0;
    answer(logic::make(gui::do_events(single_pass)));
}

void exit_event_loop()
{
    gui::post_quit_msg();
    answer(none_value);
}

void request_font()
{
    // The font is answered back unchanged.
    answer(argument(0));
}

void text_box_metrics()
{
    Cell const box = argument(0);
    Cell const position = argument(1);
    std::int32_t const type = integer::get(argument(2));
    // Only rich-text faces are measured; any other type raises face-type naming it.
    if (!is_word(facet(box, FaceWord::type), FaceWord::rich_text)) {
        Cell const kind = facet(box, FaceWord::type);
        fire_error(err::script::face_type, &kind);
    }
    Cell const text_value = facet(box, FaceWord::text);
    if (cell::type_of(text_value) != type_ids::string) {
        answer(none_value);
        return;
    }
    std::u32string const text = code_points_of(text_value);
    // Wrapping follows the box's size, as width_limit reads it.
    std::int32_t const limit = width_limit(box);
    switch (type) {
    case 0:
    case 6: {
        // For types 0 and 6, the position is the 1-based index of a character, and the answer is
        // where the character before it starts. For "abc" and index 2 the answer is 1x0, and 1x1
        // for type 6. An index of 1 or less gives 0x0.
        std::int64_t const index = cell::type_of(position) == type_ids::integer ? integer::get(position) : 0;
        TextWalk last;
        walk_text(text, limit, [&](std::size_t i, TextWalk const& at, std::int32_t) {
            if (static_cast<std::int64_t>(i) >= index) return false;
            last = at;
            return true;
        });
        answer(point2d::make(static_cast<float>(last.column), static_cast<float>(last.line + (type == 6 ? 1 : 0))));
        return;
    }
    case 1:
    case 5: {
        double x = 0;
        double y = 0;
        // A position that is neither a pair nor a point2D counts as 0x0.
        if (cell::type_of(position) == type_ids::pair) {
            x = pair::x(position);
            y = pair::y(position);
        } else if (cell::type_of(position) == type_ids::point2d) {
            x = point2d::x(position);
            y = point2d::y(position);
        }
        std::int64_t found = -1;
        std::int64_t line_end = -1;
        // Only line y is searched. The width is counted as at least 1 so that zero-width
        // characters can be hit too.
        walk_text(text, limit, [&](std::size_t i, TextWalk const& at, std::int32_t width) {
            if (at.line < y) return true;
            if (at.line > y) return false;
            line_end = static_cast<std::int64_t>(i);
            if (x < at.column + std::max(width, 1)) {
                found = static_cast<std::int64_t>(i);
                return false;
            }
            return true;
        });
        auto const length = static_cast<std::int64_t>(text.size());
        // The answer is 1-based: the hit character; else one past the last character on line y;
        // else one past the text. In "ab\ncd", the position 1x1 hits d at index 4 and answers 5.
        std::int64_t index = found >= 0 ? found + 1 : line_end >= 0 ? line_end + 2 : length + 1;
        // Type 5 never answers past the last character.
        if (type == 5 && index > length) index = length;
        answer(integer::make(static_cast<std::int32_t>(std::clamp<std::int64_t>(index, 0, length + 1))));
        return;
    }
    case 2:
        // Type 2 always answers 1.0.
        answer(float_::make(1.0));
        return;
    case 4:
        // Type 4 answers the line count; other types answer the wrapped size as a point2D.
        answer(integer::make(extent_of(text, limit).height));
        return;
    default:
        answer(point_of(extent_of(text, limit)));
        return;
    }
}

void support_dark_mode_q()
{
    answer(logic::make(false));
}

// The back end's start-up: the platform table's version, build and product, the colour level the looks
// decide, and the lists of a fresh session.
void gui_init()
{
    Rooted table(view_member(Name::platform));
    if (cell::type_of(*table) == type_ids::object) {
        std::uint8_t const version[] = { 10, 10, 10 };
        // Each slot is set only when the platform object has that word.
        if (Cell* slot = facet_cell(*table, FaceWord::version)) *slot = tuple::make(version, 3);
        if (Cell* slot = facet_cell(*table, FaceWord::build)) *slot = integer::make(1000);
        if (Cell* slot = facet_cell(*table, FaceWord::product)) *slot = integer::make(0);
    }
    Rooted check(helper(FaceWord::check_color_support));
    Cell const level = call_function(*check, {});
    // A helper that answers anything but an integer leaves the colour level at 4.
    state.color_level = cell::type_of(level) == type_ids::integer ? integer::get(level) : 4;
    answer(none_value);
}

void focused_q()
{
    Widget const* widget = find_widget(widget_of_face(argument(0)));
    // A face without a widget reads as not focused.
    answer(logic::make(widget && (widget->flags & widget_flag::focused)));
}

void widget_data()
{
    Widget const* widget = find_widget(widget_of_face(argument(0)));
    // A face without a widget reads as scrolled to 0.
    answer(integer::make(widget ? widget->scroll_top : 0));
}

void set_face_ui()
{
    // The label is stored as the argument cell, unchecked.
    if (Widget* widget = find_widget(widget_of_face(argument(0)))) widget->label = argument(1);
    answer(none_value);
}

struct Entry {
    char const* name;
    routines::Entry entry;
};

// Several script names share do_nothing, which only answers none.
constexpr Entry entries[] = {
    { "_make-null-handle", make_null_handle },
    { "_fetch-all-screens", fetch_all_screens },
    { "_get-screen-size", get_screen_size },
    { "_size-text", size_text },
    { "_on-change-facet", on_change_facet },
    { "_update-text", do_nothing },
    { "_update-font", update_font },
    { "_update-para", update_para },
    { "_destroy-view", destroy_view },
    { "_detach-image", detach_image },
    { "_update-view", update_view_routine },
    { "_refresh-window", refresh_window },
    { "_redraw", redraw_routine },
    { "_show-window", show_window_routine },
    { "_make-view", make_view_routine },
    { "_draw-image", draw_image },
    { "_draw-face", draw_face_routine },
    { "_do-event-loop", do_event_loop },
    { "_exit-event-loop", exit_event_loop },
    { "_request-font", request_font },
    { "_text-box-metrics", text_box_metrics },
    { "_update-scroller", do_nothing },
    { "_set-dark-mode", do_nothing },
    { "_support-dark-mode?", support_dark_mode_q },
    { "_toggle-GPU", do_nothing },
    { "_gui-init", gui_init },
    { "_focused?", focused_q },
    { "_widget-data", widget_data },
    { "_set-face-ui", set_face_ui },
};

}

void install_platform_routines()
{
    // Each routine is installed under its script name, in table order.
    for (Entry const& each : entries) routines::install(each.name, each.entry);
}

}
