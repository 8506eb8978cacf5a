// The console output layer: text of 1-, 2- or 4-byte units written to standard output as UTF-8, line
// ends as LF, escape sequences passed through for the terminal to interpret, the GUI's pause and resume
// hooks around every write. Output to a terminal is written at the end of each print; redirected output is
// buffered and flushed when the buffer fills and wherever order matters (before reading input, starting a
// child, waiting, and on every exit path).
// Also the two hook lists: value printers run by `print`, and raw-text listeners run after every
// low-level print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/cell.h"

namespace xol {

namespace conout {

void init();

// `bytes` of text in units of `unit` (1, 2 or 4) bytes; a code point above 0x10FFFF raises
// script invalid-char. Surrogates in 2-byte text are not paired: each is encoded alone.
void write(void const* text, std::size_t bytes, int unit, bool newline);
inline void write_latin1_line(void const* text, std::size_t bytes)
{
    write(text, bytes, 1, true);
}

void flush();
// Bytes that must reach the terminal now, after what is buffered: the line editor's drawing. Its line ends
// count for line_tail as a print's do.
void write_now(char const* bytes, std::size_t count);
// The bytes flushed since the last line feed, where the line editor's prompt starts; none when there were
// too many to keep.
std::optional<std::string_view> line_tail();
// Whether a write to standard output was refused for a reason other than a closed pipe (a full disk, a
// closed descriptor, an I/O error): the process then ends with status 1 where it would have ended with 0.
bool write_failed();

// The capture that tests read the bytes written through.
namespace harness {

// Redirected output is kept in memory from here on, and what was kept is dropped.
void capture(bool on);
// What was kept, once the buffer is flushed.
std::string_view captured();

}

}

namespace print {

// The runtime's low-level prints: the bytes as they are, then the raw-text listeners.
void cstr(std::string_view text);

}

namespace output_hooks {

using ValuePrinter = void (*)(Cell const& string, bool newline);
using TextListener = void (*)(char const* text, std::size_t length, int);

void init(); // registers print_string as the only value printer
void run_value_printers(Cell const& string, bool newline);

}

}
