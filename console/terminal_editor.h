// The key-driven line editor: one edit of a line on a terminal, with the prompt, the history, completion on
// Tab and hidden echo. Raw mode lasts for the edit only.
#pragma once

#include <cstdint>

namespace xol::console::terminal_editor {

enum class Echo { Shown, Hidden };

// Whose line is read: the console's own prompt, or a script's ask or input.
enum class Reader { Console, Script };

// How the edit ended.
enum class Ending {
    Line, // any other way: Enter, Escape, several candidates, Ctrl-D on a script's empty line ("q"), a hang-up
    EndedByUser, // Ctrl-C, or Ctrl-D on an empty line, at the console's own prompt: the line is empty
};

// Edits the line editor's line (line_editor::state.line, which must be an empty string!) after its prompt,
// with its history, and leaves the line there. Ctrl-C during a script's line ends the process quietly with
// status 0, as Ctrl-C outside the editor does. The terminal is restored on every way out, an error raised by
// completion included. May allocate.
Ending edit(Echo echo, Reader reader);

// Forgets the completed line a Tab with several candidates left for the next edit.
void reset();

}
