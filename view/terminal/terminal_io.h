// What the back end asks of the terminal and the clock, as one record of entries: the platform's in a
// program, scripted ones in tests (a clock that moves only when told, input that arrives on cue, output
// collected), so that the frame loop runs the same code under both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/platform/terminal.h"

namespace xol::tui {

struct TerminalIo {
    bool (*input_is_terminal)();
    bool (*output_is_terminal)();
    std::optional<platform::WindowSize> (*window_size)();
    bool (*enter_mode)(); // the interface's raw keys
    void (*leave_mode)(); // writes the leave sequence, puts the modes back
    bool (*mode_on)(); // false once a signal handler or the process's end has left the mode
    void (*set_line_ends)(bool translate);
    void (*set_leave_sequence)(std::string_view);
    void (*set_reply_awaited)(bool); // a cursor report is owed: leaving waits for it and drops it
    void (*watch_resize)(bool on);
    bool (*take_resize)();
    std::size_t (*read)(std::uint8_t* buffer, std::size_t capacity); // never waits
    void (*wait)(std::int32_t milliseconds); // returns early on input or a resize
    void (*sleep)(std::int32_t milliseconds);
    void (*discard)(); // input that arrived and was not read
    void (*write)(char const* bytes, std::size_t count); // after what the output layer holds
    std::int64_t (*now)(); // milliseconds of a clock that never jumps
};

extern TerminalIo io;

// The platform's entries, which start-up puts in the record.
void use_platform_io();

}
