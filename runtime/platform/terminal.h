// The standard streams as byte streams: writing standard output whole, reading standard input, whether a
// stream is a terminal, and the terminal's window size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace xol::platform {

enum class WriteResult {
    Written,
    BrokenPipe, // the reader has gone (SIGPIPE is ignored, so the write reports it)
    Failed, // refused otherwise (a closed descriptor, a full disk); the bytes are lost
};

// Writes all bytes, resuming after interrupted and short writes.
WriteResult write_stdout(char const* bytes, std::size_t count);
WriteResult write_stderr(char const* bytes, std::size_t count);

bool stdin_is_terminal();
bool stdout_is_terminal();

enum class InputStatus {
    Read, // at least one byte arrived
    Ended, // the end of the input: a closed pipe, the end of a file, a hang-up
    Interrupted, // a signal arrived first (only when the caller asked to hear of it)
    Failed, // a read that fails for good (EIO and the like): the input is as good as ended
};

struct InputRead {
    InputStatus status;
    std::size_t count; // bytes read, when status is Read
};

// One read(2) of up to `capacity` bytes from standard input, waiting until something arrives. An interrupted
// read is resumed unless `report_interruption` is set.
InputRead read_stdin(std::uint8_t* buffer, std::size_t capacity, bool report_interruption = false);

struct WindowSize {
    std::int32_t columns;
    std::int32_t rows;
};

// The terminal's window in character cells, asked of standard output, else of standard input; none when
// neither is a terminal or the terminal reports a zero part.
std::optional<WindowSize> window_size();

// ---- Raw mode and the window size while the line editor runs ------------------------------------------

// Saves the terminal's modes and switches standard input to raw keys: no line discipline, no echo, no
// signals from keys, no flow control, no carriage-return translation; output processing stays. False when
// standard input is no terminal or refuses. Inside the GUI's interface mode it switches from that mode.
bool enter_raw_mode();
// Leaves raw mode for the modes it replaced: the interface mode's when that is on, else the saved ones.
void leave_raw_mode();
// Puts the saved modes back, once, after writing the interface mode's leave sequence when that mode is on;
// nothing when no mode is on. Async-signal-safe: the signal handlers call it before a report or a signal's
// default action, and so does the end of the process.
void restore_terminal();

// Whether a byte can be read from standard input within `milliseconds`.
bool stdin_ready_within(int milliseconds);

// While on, a window-size change interrupts a waiting read and wakes wait_for_input (the handler only
// notes it); off, the change is ignored again, so that no other wait of the program is cut short by it.
void watch_window_size(bool on);
// Whether the window changed size since the last call.
bool take_window_size_change();

// ---- The GUI's interface mode ----------------------------------------------------------------------

// Switches standard input to the interface's raw keys: as raw mode, but a read never waits (it answers
// what is there) and output is not post-processed: a line feed moves down without returning. Saves the
// modes first. False when standard input is no terminal or refuses. The descriptor is never made
// non-blocking: it is shared with whoever started the program.
bool enter_interface_mode();
// Writes the leave sequence and puts the saved modes back; nothing when interface mode is off.
void leave_interface_mode();
bool interface_mode_on();
// While interface mode is on: printed line feeds return to the line's start (on) or only move down (off).
void set_output_line_ends(bool translate);
// The bytes that take the terminal out of the interface whichever way the mode ends: below what it drew,
// mouse reporting off, the main screen back, the cursor shown. At most leave_sequence_capacity bytes are
// kept; the writer keeps them current after every change of what is on the screen.
inline constexpr std::size_t leave_sequence_capacity = 256;
void set_leave_sequence(std::string_view bytes);
// Whether the terminal owes a reply to a question asked of it (a cursor-position report): leaving the mode
// then waits a moment for the reply, still without echo, and drops it, so that the shell never receives it.
void set_reply_awaited(bool awaited);

// The bytes standard input holds now, at most `capacity`, without waiting; 0 when there are none.
std::size_t read_stdin_available(std::uint8_t* buffer, std::size_t capacity);
// Waits up to `milliseconds` for input on standard input or a window-size change, whichever comes first.
void wait_for_input(int milliseconds);
// Drops the input that has arrived but not been read.
void discard_input();

}
