// The terminal back end: the UI mode of the terminal, the windows and their widgets, the frame loop with its
// timers, the routing of keys and pointer events to widgets, and the delivery of events to the language's
// system/view/awake.
//
// Everything runs on the interpreter's thread. Calls into the language (awake, a widget's operations) may
// destroy any widget, window or timer: code that walks widgets walks a copy of their ids and finds each
// again before using it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cell.h"
#include "view/terminal/input_decoder.h"
#include "view/terminal/screen.h"
#include "view/terminal/widgets.h"

namespace xol::tui {

struct WindowRecord {
    // The window's bounds widened to cover every widget made inside it, in cells.
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    WidgetId window = no_widget;
    WidgetId focused = no_widget; // the widget that has the focus in this window
    std::int32_t carets = 0; // widgets in the window that show a caret
};

struct Timer {
    std::uint32_t id = 0;
    double elapsed_ms = 0;
    double period_ms = 0;
    WidgetId widget = no_widget;
};

struct BackendState {
    bool active = false; // UI mode: standard input is a terminal in the interface's raw mode
    bool drawing = false; // frames and VT sequences: UI mode with standard output a terminal too
    std::int32_t columns = 80; // the terminal's size
    std::int32_t rows = 24;
    bool alt_screen_wanted = false; // a fullscreen window was made since the UI last ended
    bool alt_screen_on = false;
    bool mouse_on = false;
    bool cursor_hidden = false;
    std::int32_t loop_depth = 0; // the frame loops that have not been asked to end; never below 0
    std::int32_t running_loops = 0; // blocking frame loops under way
    bool thrown = false; // a throw stopped at awake: the innermost loop ends after its frame
    std::int32_t reports_awaited = 0; // cursor-position reports asked for and not yet arrived
    std::int32_t origin_row = 0; // the screen row and column where the drawn UI begins
    std::int32_t origin_column = 0;
    std::int32_t cursor_row = 0; // the cursor's row inside the drawn UI
    std::int32_t caret_column = -1; // where the focused field wants the cursor; negative: nowhere
    std::int32_t caret_row = -1;
    bool ui_drawn = false; // a frame stands on the terminal
    bool redraw_needed = false;
    std::int32_t pauses = 0; // prints under way while the UI is taken away
    std::int32_t color_level = 0; // 4: true colour for images
    std::int32_t click_state = 0; // 0 idle, 2 a click was made, 10 a double click was just made
    double click_timer_ms = 0; // since the last click
    float last_over_x = 0; // the last pointer position, in window cells
    float last_over_y = 0;
    std::int64_t last_tick_ms = 0; // when the timers last advanced

    WidgetTable widgets;
    std::vector<WindowRecord> windows; // in creation order
    WidgetId current_window = no_widget;
    WidgetId newest_window = no_widget;
    WidgetId hovered = no_widget;
    WidgetId focused = no_widget;
    WidgetId pressed = no_widget;
    std::vector<WidgetId> pressed_list; // every widget that heard a button go down since the last release
    std::vector<Timer> timers;
    std::uint32_t next_timer_id = 1;
    InputDecoder input;
    std::string output; // the frame being composed
    ScreenBuffer screen;
};

extern BackendState state;

// Start-up: the state cleared, the routines installed, the collector told of the cells the records hold.
void init();

// ---- Widgets and windows ----

inline Widget* find_widget(WidgetId id)
{
    return state.widgets.find(id);
}
// A widget for the face (none for a widget without one) inside `parent`; with no parent, a window, which
// gets its window record. The bounds are relative to the parent. The window's extent grows to cover the
// widget; a focusable widget takes the window's focus when the window has none. A parent that is gone
// makes nothing: no_widget.
WidgetId make_widget(Cell const& face, SymbolId kind, WidgetId parent, float left, float top, float right, float bottom,
    std::uint32_t flags);
// Releases the widget: nothing finds it any more, its timers stop, and it is hovered, focused or pressed no
// more. A window's record goes too, and the newest remaining window is shown.
void destroy_widget(WidgetId);
// The window that holds the widget (the widget itself for a window); no_widget when none does.
WidgetId window_of(WidgetId);
WindowRecord* window_record(WidgetId window);
// The widget's position in its window's cells: its own offset and its ancestors' below the window.
void window_position(WidgetId, float& x, float& y);
// The widgets of the face's pane that have one, in pane order.
std::vector<WidgetId> children_of(WidgetId);
// The widget under the point (relative to `parent`): the last child of the pane that holds it.
WidgetId child_at(WidgetId parent, float x, float y);
// The window becomes the one shown and drawn.
void show_window(WidgetId window);
// The focus moves within the window: unfocus to the widget that had it, focus to the one that gets it.
void move_focus(WidgetId to);
// The widget's window is drawn again at the next frame.
void mark_changed(WidgetId);

// ---- Events ----

// The widget's own handler first, then, when it has a face, awake. A disabled widget hears nothing. Answers
// whether the event was handled.
bool deliver(WidgetId, std::int32_t type, EventRecord const&, std::uint32_t flags);
// Calls system/view/awake with a back-end event made from the type, the record and the flags; answers
// whether awake answered done. A throw that leaves awake while a loop runs stops here and ends that loop.
bool send_event(std::int32_t type, EventRecord const&, std::uint32_t flags);
// The decoded input, routed: keys to the focused widget, pointer events down the widget tree.
void route_input(DecodedInput const&);

// ---- Timers ----

void remove_timer(WidgetId); // the newest timer of the widget
// The timer of a face's rate: n time events a second for an integer, one each time! period; none stops it.
// Another value, or one not positive, raises invalid-facet-type with it.
void set_rate(WidgetId, Cell const& rate);

// ---- The session and the frame loop ----

// An outermost loop's start: UI mode, then the alternate screen and mouse reporting as wanted. Its end:
// the terminal given back, then every widget, window and timer of the UI given up.
void begin_interface();
void end_interface();
// The terminal's size into the state and into the first screen's size; in UI mode every window hears of it.
void on_terminal_resize();
// Reads the terminal's size: standard output's, else standard input's, else 80x24.
void read_terminal_size();
// One pass of the frame loop when UI mode is on: what `wait` runs after its sleep.
void process_pending_events();
// Around every write of the output layer: the UI is taken away, then drawn again below what was printed.
void pause_for_print();
void resume_after_print();
// The current window into the screen buffer and out to the terminal.
void redraw();
// The terminal's cursor hidden, once, while the UI is drawn.
void hide_cursor();
// Asks the terminal where its cursor is: the UI is drawn from there. The answer comes as input; a report
// that arrives when none was asked for is ignored.
void take_cursor_report(std::int32_t column, std::int32_t row);
// The widget's area at (x, y), within its parent's (unless that is a window) and within the screen.
Rect widget_clip(std::int32_t x, std::int32_t y, WidgetId);

}

namespace xol::gui {

// Runs the frame loop until it is asked to end, or one pass of it; answers whether input was read.
bool do_events(bool single_pass);
// The innermost running loop ends after its current frame; nothing when no loop runs.
void post_quit_msg();

}
