// The back end's state, its widgets and windows, and focus.

#include "view/terminal/backend.h"

#include <algorithm>

#include "datatypes/block.h"
#include "runtime/collector.h"
#include "view/terminal/face_access.h"
#include "view/terminal/terminal_io.h"

namespace xol::tui {

// The one back-end state that every routine here reads and changes; init replaces it whole.
BackendState state;

namespace {

// A face whose pane holds itself, however deeply, is not followed past this depth.
constexpr int deepest_tree = 256;

// Run by the collector: each widget's face and label are marked, so the cells a widget record
// holds stay alive even when no language value refers to them.
void mark_records()
{
    state.widgets.for_each([](WidgetId, Widget& widget) {
        gc::mark_cell(widget.face);
        gc::mark_cell(widget.label);
    });
}

// Clears every reference the state keeps to the id outside the widget table: hover, focus and
// press, the pressed list, the widget's timers and each window's remembered focus. The window list
// itself is left to destroy_widget.
void forget(WidgetId id)
{
    if (state.hovered == id) state.hovered = no_widget;
    if (state.focused == id) state.focused = no_widget;
    if (state.pressed == id) state.pressed = no_widget;
    std::erase(state.pressed_list, id);
    std::erase_if(state.timers, [id](Timer const& timer) { return timer.widget == id; });
    for (WindowRecord& record : state.windows)
        if (record.focused == id) record.focused = no_widget;
}

}

// The state is reset before the callback is added, so the collector never walks records left from
// an earlier session.
void init()
{
    state = BackendState {};
    gc::add_callback(mark_records);
}

// Sums the offsets of the widget and each ancestor up to the window, but not the window's own. A
// child at left 2 holding a widget at left 3 gives x = 5. A missing link stops the sum where it
// is, and a looping chain stops after deepest_tree steps.
void window_position(WidgetId id, float& x, float& y)
{
    x = 0;
    y = 0;
    for (int depth = 0; depth < deepest_tree; ++depth) {
        Widget const* widget = find_widget(id);
        if (!widget || widget->parent == no_widget) return;
        x += widget->left;
        y += widget->top;
        id = widget->parent;
    }
}

// Climbs the parent links to the widget that has no parent. A missing link, or a chain longer than
// deepest_tree, answers no_widget.
WidgetId window_of(WidgetId id)
{
    for (int depth = 0; depth < deepest_tree; ++depth) {
        Widget const* widget = find_widget(id);
        if (!widget) return no_widget;
        if (widget->parent == no_widget) return id;
        id = widget->parent;
    }
    return no_widget;
}

WindowRecord* window_record(WidgetId window)
{
    if (window == no_widget) return nullptr;
    for (WindowRecord& record : state.windows)
        if (record.window == window) return &record;
    return nullptr;
}

WidgetId make_widget(Cell const& face, SymbolId kind, WidgetId parent, float left, float top, float right, float bottom,
    std::uint32_t flags)
{
    if (parent != no_widget && !find_widget(parent)) return no_widget;
    // Taken by value before the table changes, so the stored face does not depend on what the
    // caller's reference points at after make().
    Cell const face_copy = face;
    WidgetId const id = state.widgets.make();
    Widget& widget = *find_widget(id);
    widget.face = face_copy;
    widget.kind = kind;
    widget.flags = flags;
    widget.left = left;
    widget.top = top;
    widget.right = right;
    widget.bottom = bottom;
    if (parent == no_widget) {
        // A window's record starts at the window's own bounds, with no focus and no carets.
        state.windows.push_back(WindowRecord { left, top, right, bottom, id, no_widget, 0 });
        state.newest_window = id;
        // The first window takes the global focus when no live widget holds it; the flag is set
        // directly, so no focus event is sent.
        if (!find_widget(state.focused)) {
            state.focused = id;
            widget.flags |= widget_flag::focused;
        }
        if (flags & widget_flag::fullscreen) state.alt_screen_wanted = true;
        return id;
    }
    widget.parent = parent;
    WindowRecord* record = window_record(window_of(parent));
    // A widget whose parent chain reaches no recorded window is still made; only the extent, caret
    // and focus bookkeeping are skipped.
    if (!record) return id;
    float x;
    float y;
    // Run after parent is set, so the position includes every ancestor. A record 40 wide and a
    // widget at x 38 that is 5 wide give right 43.
    window_position(id, x, y);
    record->left = std::min(record->left, x);
    record->top = std::min(record->top, y);
    record->right = std::max(record->right, x + (right - left));
    record->bottom = std::max(record->bottom, y + (bottom - top));
    if (flags & widget_flag::has_caret) ++record->carets;
    // Only the window's remembered focus changes here; the global focus moves when show_window or
    // move_focus runs.
    if (!find_widget(record->focused) && (flags & widget_flag::focusable)) record->focused = id;
    return id;
}

void destroy_widget(WidgetId id)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    WidgetId const parent = widget->parent;
    bool const caret = (widget->flags & widget_flag::has_caret) != 0;
    // Read before anything is released, because window_of needs the parent chain intact.
    WidgetId const window = window_of(id);
    // The widgets inside it go first, so that none is left with a parent that is gone.
    std::vector<WidgetId> inside;
    // The ids are gathered first and destroyed afterwards, because each destroy_widget changes the
    // table that for_each walks. Children are found by their parent link, not through the face's
    // pane.
    state.widgets.for_each([&](WidgetId each, Widget const& record) {
        if (record.parent == id) inside.push_back(each);
    });
    for (WidgetId each : inside) destroy_widget(each);
    forget(id);
    state.widgets.release(id);
    if (parent != no_widget) {
        if (WindowRecord* record = window_record(window)) {
            if (caret && record->carets > 0) --record->carets;
        }
        mark_changed(window);
        return;
    }
    // With windows A, B and C, destroying C makes B the newest and shows it. With no window left,
    // nothing is shown and current_window is cleared.
    std::erase_if(state.windows, [id](WindowRecord const& record) { return record.window == id; });
    if (state.current_window == id) state.current_window = no_widget;
    state.newest_window = state.windows.empty() ? no_widget : state.windows.back().window;
    if (!state.windows.empty()) show_window(state.newest_window);
}

std::vector<WidgetId> children_of(WidgetId id)
{
    std::vector<WidgetId> children;
    Widget const* widget = find_widget(id);
    if (!widget) return children;
    // Children come from the face's pane block. A face without a block pane has none, and entries
    // that have no widget or name the widget itself are skipped.
    Cell const pane = field_of(widget->face, Name::pane);
    if (cell::type_of(pane) != type_ids::block) return children;
    std::uint32_t const count = block::rs_length_q(pane);
    for (std::uint32_t i = 0; i < count; ++i) {
        WidgetId const child = widget_of_face(block::rs_head(pane)[i]);
        if (child != no_widget && child != id) children.push_back(child);
    }
    return children;
}

WidgetId child_at(WidgetId parent, float x, float y)
{
    std::vector<WidgetId> const children = children_of(parent);
    // Walked from the end, so where children overlap the later one in the pane wins. Hidden
    // children are passed over, and the bounds are half-open: x equal to right misses.
    for (auto each = children.rbegin(); each != children.rend(); ++each) {
        Widget const* child = find_widget(*each);
        if (!child || (child->flags & widget_flag::hidden)) continue;
        if (child->left <= x && x < child->right && child->top <= y && y < child->bottom) return *each;
    }
    return no_widget;
}

void show_window(WidgetId window)
{
    WindowRecord* record = window_record(window);
    if (!record) return;
    state.current_window = window;
    // The window's remembered focus if that widget still lives, else the window itself.
    move_focus(find_widget(record->focused) ? record->focused : window);
    // The focus events may have closed it.
    record = window_record(window);
    if (!record) return;
    // With no widget showing a caret, the terminal's cursor is hidden.
    if (record->carets == 0) hide_cursor();
    // Hover and press state from the window shown before is dropped.
    state.hovered = no_widget;
    state.pressed = no_widget;
    state.pressed_list.clear();
    state.redraw_needed = true;
}

void move_focus(WidgetId to)
{
    WidgetId const from = state.focused;
    if (from == to) return;
    // The unfocus handler runs before `to` is checked, so it may destroy `to` or move the focus
    // itself.
    if (Widget* previous = find_widget(from)) {
        previous->flags &= ~widget_flag::focused;
        deliver(from, event_type::unfocus, EventRecord { from }, 0);
    }
    if (!find_widget(to)) {
        // The focus is cleared only when the unfocus handler left it where it was.
        if (state.focused == from) state.focused = no_widget;
        return;
    }
    // The window keeps the focus so that show_window can give it back later.
    if (WindowRecord* record = window_record(window_of(to))) record->focused = to;
    state.focused = to;
    find_widget(to)->flags |= widget_flag::focused;
    // The focus event comes after the state and the flag are set, so the handler already sees the
    // widget focused.
    deliver(to, event_type::focus, EventRecord { to }, 0);
}

void mark_changed(WidgetId id)
{
    // The no_widget check keeps a widget with no window from matching when no window is current.
    if (window_of(id) == state.current_window && state.current_window != no_widget) state.redraw_needed = true;
}

}
