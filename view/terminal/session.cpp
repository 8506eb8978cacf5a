// The terminal session: UI mode on and off, the size, printing while the UI is shown, the frames, and the
// leave sequence that gives the shell its terminal back however the program ends.

#include <algorithm>

#include "datatypes/block.h"
#include "datatypes/none.h"
#include "datatypes/pair.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/frame_output.h"
#include "view/terminal/terminal_io.h"

namespace xol::tui {

namespace {

constexpr std::string_view mouse_modes[] = { "1000", "1003", "1015", "1006" };

// Deeper nesting than this in a face tree is a pane that holds itself.
constexpr int deepest_tree = 256;

void write(std::string_view bytes)
{
    if (!bytes.empty()) io.write(bytes.data(), bytes.size());
}

// A coordinate in cells: NaN counts as 0, and nothing lies further out than a terminal could show.
std::int32_t cell_coordinate(float value)
{
    if (!(value == value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -1e6f, 1e6f));
}

void draw_tree(WidgetId id, float x, float y, int depth)
{
    Widget const* widget = find_widget(id);
    if (!widget || (widget->flags & widget_flag::hidden) || depth > deepest_tree) return;
    if (DrawOperation const draw = widget->draw) draw(id, cell_coordinate(x), cell_coordinate(y));
    for (WidgetId child : children_of(id)) {
        Widget const* each = find_widget(child);
        if (each) draw_tree(child, x + each->left, y + each->top, depth + 1);
    }
}

bool focused_shows_caret()
{
    Widget const* focused = find_widget(state.focused);
    return focused && (focused->flags & widget_flag::has_caret);
}

void append_mouse_modes(std::string& out, bool on)
{
    for (std::string_view mode : mouse_modes) {
        out += "\x1B[?";
        out += mode;
        out += on ? 'h' : 'l';
    }
}

// What puts the terminal back from the state it is in now: below the drawn UI, mouse reporting off, the
// main screen back, the cursor shown.
void update_leave_sequence()
{
    std::string bytes;
    if (state.drawing) {
        if (state.ui_drawn && !state.alt_screen_on) {
            append_cursor_move(bytes, state.screen.height() - 1 - state.cursor_row, 'B');
            bytes += "\r\n";
        }
        if (state.mouse_on) append_mouse_modes(bytes, false);
        if (state.alt_screen_on) bytes += "\x1B[?1049l";
        bytes += "\x1B[?25h";
    }
    io.set_leave_sequence(bytes);
}

// The state of one UI mode given up: widgets, windows, lists, the screen buffer.
void tear_down()
{
    state.widgets.for_each(
        [](WidgetId, Widget const& widget) { set_field_quietly(widget.face, Name::face_state, none_value); });
    state.widgets.clear();
    state.windows.clear();
    state.timers.clear();
    state.current_window = state.newest_window = no_widget;
    state.hovered = state.focused = state.pressed = no_widget;
    state.pressed_list.clear();
    state.input.reset();
    state.screen.release();
    state.output.clear();
    state.cursor_row = 0;
    state.caret_column = state.caret_row = -1;
    state.redraw_needed = false;
    state.ui_drawn = false;
    state.click_state = 0;
    state.click_timer_ms = 0;
    state.reports_awaited = 0;
    state.mouse_on = state.alt_screen_on = state.cursor_hidden = false;
    // A fullscreen window asks for the alternate screen for its own UI only.
    state.alt_screen_wanted = false;
}

}

void read_terminal_size()
{
    std::optional<platform::WindowSize> const size = io.window_size();
    state.columns = size ? size->columns : 80;
    state.rows = size ? size->rows : 24;
}

void on_terminal_resize()
{
    read_terminal_size();
    Cell const screens = view_member(Name::screens);
    if (cell::type_of(screens) == type_ids::block && block::rs_length_q(screens) > 0)
        set_field_quietly(block::rs_head(screens)[0], Name::size, pair::make(state.columns, state.rows));
    if (!state.active) return;
    state.redraw_needed = true;
    std::vector<WidgetId> windows;
    for (WindowRecord const& record : state.windows) windows.push_back(record.window);
    for (WidgetId window : windows) deliver(window, event_type::resize, EventRecord { window }, 0);
    if (state.alt_screen_on) redraw();
}

namespace {

void ask_cursor_position()
{
    write("\x1B[6n");
    ++state.reports_awaited;
    io.set_reply_awaited(true);
}

// UI mode, when standard input is a terminal.
void start()
{
    if (state.active || !io.input_is_terminal() || !io.enter_mode()) return;
    on_terminal_resize(); // before UI mode: the size is read, no window hears of it
    state.active = true;
    state.drawing = io.output_is_terminal();
    state.input.reset(); // every button released
    io.watch_resize(true);
    update_leave_sequence();
    if (state.drawing && !state.alt_screen_wanted) ask_cursor_position();
}

// The terminal's own modes back.
void stop()
{
    if (!state.active) return;
    io.leave_mode();
    io.watch_resize(false);
    state.active = false;
    state.drawing = false;
}

}

// The start of an outermost loop: the alternate screen and mouse reporting as the windows ask.
void begin_interface()
{
    start();
    if (!state.drawing) return;
    std::string bytes;
    if (state.alt_screen_wanted && !state.alt_screen_on) {
        bytes += "\x1B[?1049h\x1B[2J";
        state.alt_screen_on = true;
    }
    Cell const mouse = field_of(view_member(Name::platform), Name::mouse_event_q);
    bool const wanted = cell::type_of(mouse) == type_ids::logic && mouse.word1 != 0;
    if (wanted != state.mouse_on) {
        append_mouse_modes(bytes, wanted);
        state.mouse_on = wanted;
    }
    write(bytes);
    update_leave_sequence();
}

void end_interface()
{
    if (state.active) {
        update_leave_sequence();
        stop();
        io.discard();
    }
    tear_down();
}

void take_cursor_report(std::int32_t column, std::int32_t row)
{
    // Only an answer places the UI: a report asked for by nobody is a key sent in the same form (Shift-F3
    // arrives as "\e[1;2R").
    if (state.reports_awaited == 0) return;
    state.origin_row = row;
    state.origin_column = column;
    --state.reports_awaited;
    io.set_reply_awaited(state.reports_awaited > 0);
}

void hide_cursor()
{
    if (!state.drawing || state.cursor_hidden) return;
    write("\x1B[?25l");
    state.cursor_hidden = true;
}

void redraw()
{
    state.redraw_needed = false;
    WindowRecord const* record = window_record(state.current_window);
    if (!state.drawing || !record || !io.mode_on()) return;
    std::int32_t const width = std::clamp(cell_coordinate(record->right), 0, state.columns);
    std::int32_t const height = std::clamp(cell_coordinate(record->bottom), 0, state.rows);
    if (state.alt_screen_on) {
        state.origin_row = 0;
        state.origin_column = 0;
    } else if (state.origin_row + height > state.rows) {
        state.origin_row = state.rows - height;
    }
    state.screen.resize(width, height);
    state.caret_column = state.caret_row = -1;
    draw_tree(state.current_window, 0, 0, 0);
    // The drawing may have closed the window or the UI.
    if (!state.drawing || !io.mode_on()) return;
    bool const caret = focused_shows_caret();
    std::string& out = state.output;
    out.clear();
    if (!caret && !state.cursor_hidden) {
        out += "\x1B[?25l";
        state.cursor_hidden = true;
    }
    FramePlacement const placement { state.alt_screen_on, state.cursor_row, caret, state.caret_column,
        state.caret_row };
    state.cursor_row = compose_frame(out, state.screen, placement);
    if (caret && state.cursor_hidden) {
        out += "\x1B[?25h";
        state.cursor_hidden = false;
    }
    write(out);
    out.clear();
    state.ui_drawn = true;
    update_leave_sequence();
}

namespace {

// The drawn UI erased: the cursor goes back to its first row.
void erase_ui()
{
    if (!state.ui_drawn) return;
    std::string bytes;
    append_erase_ui(bytes, state.cursor_row);
    write(bytes);
    state.cursor_row = 0;
}

}

void pause_for_print()
{
    if (state.pauses++ > 0 || !state.drawing || !io.mode_on()) return;
    erase_ui();
    state.ui_drawn = false;
    io.set_line_ends(true);
    update_leave_sequence();
}

void resume_after_print()
{
    if (state.pauses > 0) --state.pauses;
    if (state.pauses > 0 || !state.drawing || !io.mode_on()) return;
    io.set_line_ends(false);
    state.redraw_needed = true;
    ask_cursor_position();
}

Rect widget_clip(std::int32_t x, std::int32_t y, WidgetId id)
{
    Widget const* widget = find_widget(id);
    if (!widget) return {};
    Rect clip { x, y, x + cell_coordinate(widget->right - widget->left),
        y + cell_coordinate(widget->bottom - widget->top) };
    Widget const* parent = find_widget(widget->parent);
    if (parent && parent->parent != no_widget) {
        std::int32_t const parent_x = x - cell_coordinate(widget->left);
        std::int32_t const parent_y = y - cell_coordinate(widget->top);
        clip = intersect(clip,
            Rect { parent_x, parent_y, parent_x + cell_coordinate(parent->right - parent->left),
                parent_y + cell_coordinate(parent->bottom - parent->top) });
    }
    return intersect(clip, state.screen.area());
}

}
