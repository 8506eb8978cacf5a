// A frame as VT text: the whole screen buffer written from the UI's first row, with SGR sequences only
// where a cell's attributes or colours differ from its left neighbour's, then the cursor put where the
// focused field wants its caret. One frame is composed into one byte string and written at once.
#pragma once

#include <cstdint>
#include <string>

#include "view/terminal/screen.h"

namespace xol::tui {

struct FramePlacement {
    bool alternate_screen = false; // drawn from the screen's home, else from the cursor's row
    std::int32_t cursor_row = 0; // the cursor's row inside the UI, where the previous frame left it
    bool caret = false; // the focused widget shows a caret at the position below
    std::int32_t caret_column = -1;
    std::int32_t caret_row = -1;
};

// Appends the frame to `out` and answers the cursor's row inside the UI after it.
std::int32_t compose_frame(std::string& out, ScreenBuffer const&, FramePlacement const&);

// Back to the UI's first row and everything from there down erased: the UI is gone and text printed next
// stands where it stood.
void append_erase_ui(std::string& out, std::int32_t cursor_row);

// "\e[<count><letter>": a cursor move, nothing for a count below 1.
void append_cursor_move(std::string& out, std::int32_t count, char letter);

}
