// The platform's terminal and clock, as the back end's entries.

#include "view/terminal/terminal_io.h"

#include "runtime/output.h"
#include "runtime/platform/clock.h"

namespace xol::tui {

// Every entry is null until use_platform_io or a test fills the record.
TerminalIo io {};

namespace {

// A frame follows what was printed before it, in one write of its own.
void write_frame(char const* bytes, std::size_t count)
{
    // Flushing first makes printed output reach standard output before the frame's bytes, keeping
    // their order.
    conout::flush();
    platform::write_stdout(bytes, count);
}

}

void use_platform_io()
{
    // The whole record is replaced at once; wait and sleep go through lambdas that pass the
    // milliseconds on and return nothing.
    io = TerminalIo {
        .input_is_terminal = platform::stdin_is_terminal,
        .output_is_terminal = platform::stdout_is_terminal,
        .window_size = platform::window_size,
        .enter_mode = platform::enter_interface_mode,
        .leave_mode = platform::leave_interface_mode,
        .mode_on = platform::interface_mode_on,
        .set_line_ends = platform::set_output_line_ends,
        .set_leave_sequence = platform::set_leave_sequence,
        .set_reply_awaited = platform::set_reply_awaited,
        .watch_resize = platform::watch_window_size,
        .take_resize = platform::take_window_size_change,
        .read = platform::read_stdin_available,
        .wait = [](std::int32_t milliseconds) { platform::wait_for_input(milliseconds); },
        .sleep = [](std::int32_t milliseconds) { platform::sleep_milliseconds(milliseconds); },
        .discard = platform::discard_input,
        .write = write_frame,
        .now = platform::monotonic_milliseconds,
    };
}

}
