// The frame loop: input read and routed, timers advanced, the window redrawn, paced at 33 ms a frame.

#include <algorithm>
#include <exception>

#include "datatypes/integer.h"
#include "datatypes/time.h"
#include "runtime/errors.h"
#include "view/terminal/backend.h"
#include "view/terminal/terminal_io.h"

namespace xol::tui {

namespace {

constexpr std::int64_t frame_ms = 33;
// Read in one frame at most; what is left waits for the next.
constexpr std::size_t largest_read = 64 * 1024;
constexpr double double_click_window_ms = 800;

// Reads what standard input holds, and takes a window-size change; answers whether bytes arrived.
bool read_pending_input()
{
    if (!state.active) return false;
    if (io.take_resize()) on_terminal_resize();
    std::uint8_t bytes[4096];
    std::size_t total = 0;
    while (total < largest_read) {
        std::size_t const count = io.read(bytes, sizeof bytes);
        if (count == 0) break;
        state.input.append({ bytes, count });
        total += count;
    }
    return total > 0;
}

void decode_input(std::int64_t now)
{
    state.input.decode(now, [](DecodedInput const& input) { route_input(input); });
}

void send_time(WidgetId widget)
{
    send_event(event_type::time, EventRecord { widget }, 0);
}

// Timers are found again by their ids after each time event: its handlers may add or remove any of them.
void advance_timers(double elapsed_ms)
{
    std::vector<std::uint32_t> ids;
    for (Timer const& timer : state.timers) ids.push_back(timer.id);
    for (std::uint32_t id : ids) {
        auto const found = std::find_if(
            state.timers.begin(), state.timers.end(), [id](Timer const& timer) { return timer.id == id; });
        if (found == state.timers.end()) continue;
        Timer& timer = *found;
        timer.elapsed_ms += elapsed_ms;
        if (timer.elapsed_ms < timer.period_ms) continue;
        // What is left over counts towards the next period, so that the rate holds whatever the frames
        // take; a loop held up for longer than a period fires once, not once for each period missed.
        timer.elapsed_ms -= timer.period_ms;
        if (timer.elapsed_ms >= timer.period_ms) timer.elapsed_ms = 0;
        send_time(timer.widget);
    }
}

// One loop's bookkeeping, kept right however the loop ends: the count of blocking loops, the depth the
// loop was asked to end at (an error leaving it leaves the depth as the loop found it), and the UI given
// up when the outermost loop ends.
class LoopScope {
public:
    LoopScope(bool single_pass, bool nested)
        : m_single_pass(single_pass)
        , m_nested(nested)
        , m_remembered(state.loop_depth)
        , m_exceptions(std::uncaught_exceptions())
    {
        if (!single_pass) {
            ++state.loop_depth;
            ++state.running_loops;
        }
    }
    ~LoopScope()
    {
        if (!m_single_pass) --state.running_loops;
        if (std::uncaught_exceptions() > m_exceptions) state.loop_depth = std::min(state.loop_depth, m_remembered);
        if (!m_nested) {
            end_interface();
        } else if (!m_single_pass && state.active) {
            // The input meant for the inner loop stays with it. A single pass keeps what it has not
            // decoded: it is the rest of a sequence the next pass needs.
            io.discard();
            state.input.reset();
        }
    }
    LoopScope(LoopScope const&) = delete;
    LoopScope& operator=(LoopScope const&) = delete;
    std::int32_t remembered() const { return m_remembered; }

private:
    bool m_single_pass;
    bool m_nested;
    std::int32_t m_remembered;
    int m_exceptions;
};

// A periodic timer sending time events to the widget's face.
void add_timer(WidgetId widget, double period_ms)
{
    state.timers.push_back(Timer {
        .id = state.next_timer_id++,
        .period_ms = period_ms,
        .widget = widget,
    });
}

}

void remove_timer(WidgetId widget)
{
    for (auto each = state.timers.rbegin(); each != state.timers.rend(); ++each) {
        if (each->widget == widget) {
            state.timers.erase(std::next(each).base());
            return;
        }
    }
}

void set_rate(WidgetId widget, Cell const& rate)
{
    double period = 0;
    switch (cell::type_of(rate)) {
    case type_ids::none:
        break;
    case type_ids::integer:
        if (integer::get(rate) > 0) period = 1000.0 / integer::get(rate);
        break;
    case type_ids::time:
        if (time::get(rate) > 0) period = time::get(rate) * 1000.0;
        break;
    default:
        break;
    }
    if (cell::type_of(rate) != type_ids::none && !(period > 0)) fire_error(err::script::invalid_facet_type, &rate);
    remove_timer(widget);
    if (period > 0) add_timer(widget, period);
}

void process_pending_events()
{
    if (state.active) gui::do_events(true);
}

}

namespace xol::gui {

using namespace tui;

bool do_events(bool single_pass)
{
    // Only a loop already running makes a blocking loop nested: one started after single passes (a window
    // shown without waiting, then waited for) starts the UI.
    bool const nested = single_pass || state.running_loops > 0;
    LoopScope const scope(single_pass, nested);
    if (!nested) {
        begin_interface();
        state.last_tick_ms = io.now();
    } else if (!single_pass) {
        state.input.reset();
    }
    bool got_input = false;
    std::int64_t spent = 0;
    for (;;) {
        bool const read = read_pending_input();
        got_input = got_input || read;
        if (single_pass && !read) break;
        if (spent < frame_ms) {
            // Without a terminal there is no input to wait for: the frame is slept out.
            if (state.active)
                io.wait(static_cast<std::int32_t>(frame_ms - spent));
            else
                io.sleep(static_cast<std::int32_t>(frame_ms - spent));
        }
        // What arrived during the wait is part of this frame, not of the next.
        got_input = read_pending_input() || got_input;
        std::int64_t const frame_start = io.now();
        auto const elapsed = static_cast<double>(frame_start - state.last_tick_ms);
        state.last_tick_ms = frame_start;
        advance_timers(elapsed);
        if (state.redraw_needed) redraw();
        decode_input(frame_start);
        if (state.click_state == 2 && state.click_timer_ms < double_click_window_ms) state.click_timer_ms += elapsed;
        state.widgets.recycle();
        spent = io.now() - frame_start;
        if (state.thrown) {
            state.thrown = false;
            post_quit_msg();
        }
        if (single_pass || state.loop_depth <= scope.remembered()) break;
    }
    return got_input;
}

void post_quit_msg()
{
    if (state.loop_depth > 0) --state.loop_depth;
}

}
