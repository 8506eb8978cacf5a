// Keys to the focused widget, pointer events down the widget tree: hovering, pressing, clicking, wheeling.

#include <algorithm>
#include <vector>

#include "view/terminal/backend.h"

namespace xol::tui {

namespace {

// A widget on the way from the window down to the one under the pointer, with the pointer in its cells.
struct PathStep {
    WidgetId id;
    // Relative to this widget: path_at subtracts each child's left and top as it descends, so a
    // pointer at (10, 5) over a child at left 3, top 2 gives that child's step (7, 3).
    float x;
    float y;
};

// Bounds both the descent in path_at and the parent walk in is_ancestor, so a tree whose parents
// loop back cannot keep either running.
constexpr int deepest_path = 256;
// A release counts as the second of a double click when it comes within this many milliseconds of
// the first, measured by click_timer_ms, which each release resets to 0.
constexpr double double_click_ms = 500;

// The path's first step is the current window in window coordinates and its last is the deepest
// widget under the point. It is empty when the window no longer exists and stops where child_at
// finds no widget.
std::vector<PathStep> path_at(float x, float y)
{
    std::vector<PathStep> path;
    WidgetId at = state.current_window;
    if (!find_widget(at)) return path;
    path.push_back({ at, x, y });
    while (path.size() < deepest_path) {
        WidgetId const child = child_at(at, x, y);
        Widget const* widget = find_widget(child);
        if (!widget) break;
        x -= widget->left;
        y -= widget->top;
        at = child;
        path.push_back({ at, x, y });
    }
    return path;
}

// Delivers the event with the pointer in the step's own coordinates; true when the widget's
// handler or awake took it.
bool offer(PathStep const& step, std::int32_t type, std::uint32_t flags, std::int32_t value = 0)
{
    return deliver(step.id, type, EventRecord { step.id, step.x, step.y, value }, flags);
}

// Walks up from the parent of `of`, so a widget is never its own ancestor; false when the chain
// ends or the depth limit is reached.
bool is_ancestor(WidgetId ancestor, WidgetId of)
{
    Widget const* widget = find_widget(of);
    for (int depth = 0; widget && depth < deepest_path; ++depth) {
        if (widget->parent == ancestor) return true;
        widget = find_widget(widget->parent);
    }
    return false;
}

// False for one widget compared with itself or when either widget is gone.
bool siblings(WidgetId a, WidgetId b)
{
    Widget const* first = find_widget(a);
    Widget const* second = find_widget(b);
    return first && second && a != b && first->parent == second->parent;
}

// The point of the window's cells in the widget's own.
EventRecord record_in(WidgetId id, float x, float y)
{
    float left;
    float top;
    window_position(id, left, top);
    return EventRecord { id, x - left, y - top, 0 };
}

void route_motion(std::vector<PathStep> const& path, float x, float y, std::uint32_t flags)
{
    WidgetId const hovered = find_widget(state.hovered) ? state.hovered : no_widget;
    // With nothing hovered, as on the first motion or after the hovered widget was destroyed,
    // every widget on the path hears an over, the window first.
    if (hovered == no_widget)
        for (PathStep const& step : path) offer(step, event_type::over, flags);
    PathStep const& deepest = path.back();
    if (deepest.id != hovered) {
        if (hovered != no_widget) {
            // The old widget hears an away over, at the last position seen, only when the pointer
            // went to its ancestor or sibling; moving into its own descendant leaves it hovered
            // without one.
            if (is_ancestor(deepest.id, hovered) || siblings(deepest.id, hovered)) {
                // Marking the pressed widget away makes the release send it an up, since the
                // release path may no longer reach it.
                if (hovered == state.pressed)
                    if (Widget* widget = find_widget(hovered)) widget->flags |= widget_flag::away;
                deliver(hovered, event_type::over, record_in(hovered, state.last_over_x, state.last_over_y),
                    flags | event_flag::away);
            }
            if (is_ancestor(hovered, deepest.id) || siblings(hovered, deepest.id)) {
                if (Widget* widget = find_widget(deepest.id)) widget->flags &= ~widget_flag::away;
                offer(deepest, event_type::over, flags);
            }
        }
        // Handlers may have destroyed the new widget, so hovered keeps the old id rather than a
        // dead one.
        if (find_widget(deepest.id)) state.hovered = deepest.id;
    }
    state.last_over_x = x;
    state.last_over_y = y;
    // Widgets asking for every motion hear it from the deepest up, stopping at the first that
    // handles it.
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        Widget const* widget = find_widget(step->id);
        if (widget && (widget->flags & widget_flag::all_over) && offer(*step, event_type::over, flags)) break;
    }
    // With a button held, a pressed widget the pointer has left still follows the motion when it
    // asks for every motion.
    if (flags & event_flag::down) {
        Widget const* pressed = find_widget(state.pressed);
        if (pressed && (pressed->flags & widget_flag::away) && (pressed->flags & widget_flag::all_over))
            deliver(state.pressed, event_type::over, record_in(state.pressed, x, y), flags);
    }
}

void route_release_clicks(std::vector<PathStep> const& path, float x, float y, std::uint32_t flags)
{
    bool clicked = false;
    bool double_clicked = false;
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        if (std::find(state.pressed_list.begin(), state.pressed_list.end(), step->id) == state.pressed_list.end())
            continue;
        // click_state 2 means one release has already happened. Once any widget gets a double
        // click, every pressed ancestor above it gets click and dbl_click too; otherwise only the
        // deepest pressed widget gets a single click.
        if ((state.click_state == 2 && state.click_timer_ms < double_click_ms) || double_clicked) {
            offer(*step, event_type::click, flags);
            offer(*step, event_type::dbl_click, flags);
            // State 10 makes the reset below give 0, so a third quick release starts over instead
            // of making another double click. Example: releases 300 ms apart give 2, then 10, then
            // 0.
            state.click_state = 10;
            clicked = double_clicked = true;
        } else if (!clicked) {
            offer(*step, event_type::click, flags);
            clicked = true;
        }
    }
    WidgetId const deepest = path.back().id;
    // Focus follows the release to the deepest widget under the pointer, whether or not it was
    // pressed.
    if (Widget const* widget = find_widget(deepest))
        if ((widget->flags & widget_flag::focusable) && !(widget->flags & widget_flag::focused)) move_focus(deepest);
    if (Widget const* pressed = find_widget(state.pressed))
        if (pressed->flags & widget_flag::away)
            deliver(state.pressed, event_type::up, record_in(state.pressed, x, y), flags);
    if (Widget* pressed = find_widget(state.pressed)) pressed->flags &= ~widget_flag::away;
    state.pressed = no_widget;
    state.pressed_list.clear();
    state.click_state = state.click_state == 10 ? 0 : 2;
    state.click_timer_ms = 0;
}

void route_pointer(DecodedInput const& input)
{
    auto const x = static_cast<float>(input.x);
    // Rows count from origin_row, the screen row where the UI begins, as placed by the cursor
    // report.
    auto const y = static_cast<float>(input.y - state.origin_row);
    std::vector<PathStep> const path = path_at(x, y);
    if (path.empty()) return;
    std::int32_t const type = input.code;
    if (type == event_type::over) {
        route_motion(path, x, y, input.flags);
        return;
    }
    if (type == event_type::wheel) {
        for (auto step = path.rbegin(); step != path.rend(); ++step)
            if (offer(*step, type, input.flags, input.wheel_delta)) break;
        return;
    }
    // A button: offered from the deepest widget up, until one takes it.
    for (auto step = path.rbegin(); step != path.rend(); ++step)
        if (offer(*step, type, input.flags)) break;
    // The whole path is recorded so that the release can match clicks against the widgets pressed;
    // the release clears it.
    if (type == event_type::down) {
        for (PathStep const& step : path) state.pressed_list.push_back(step.id);
        // Without a motion report first (a terminal that sends none), the widget under the pointer.
        state.pressed = find_widget(state.hovered) ? state.hovered : path.back().id;
    } else if (type == event_type::up) {
        route_release_clicks(path, x, y, input.flags);
    }
}

// key-down, then key, to awake; the widget's own handler only when neither was handled.
void route_key(DecodedInput const& input)
{
    // Read once, but each send may destroy or disable the widget, so able checks it again before
    // every step.
    WidgetId const focused = state.focused;
    EventRecord const record { focused, 0, 0, input.code };
    auto const able = [focused] {
        Widget const* widget = find_widget(focused);
        return widget && !(widget->flags & widget_flag::disabled);
    };
    if (!able() || send_event(event_type::key_down, record, input.flags)) return;
    if (!able() || send_event(event_type::key, record, input.flags)) return;
    if (!able()) return;
    if (EventHandler const handler = find_widget(focused)->handler) handler(focused, event_type::key, record);
}

}

// A missing or disabled widget hears nothing. When the face is an object, the result is awake's
// answer, not the handler's.
bool deliver(WidgetId id, std::int32_t type, EventRecord const& record, std::uint32_t flags)
{
    Widget const* widget = find_widget(id);
    if (!widget || (widget->flags & widget_flag::disabled)) return false;
    bool handled = false;
    if (EventHandler const handler = widget->handler) handled = handler(id, type, record);
    // The handler may have destroyed it.
    widget = find_widget(id);
    if (!widget || cell::type_of(widget->face) != type_ids::object) return handled;
    return send_event(type, record, flags);
}

void route_input(DecodedInput const& input)
{
    switch (input.kind) {
    case DecodedInput::Kind::Key:
        route_key(input);
        return;
    case DecodedInput::Kind::Pointer:
        route_pointer(input);
        return;
    case DecodedInput::Kind::CursorReport:
        // A cursor report sets the UI's origin, and only when one was asked for.
        take_cursor_report(input.x, input.y);
        return;
    }
}

}
