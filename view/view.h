// The GUI's C++ side at start-up: the event! datatype's words, the terminal back end's state and its
// routines.
#pragma once

namespace xol::view {

// After the symbols and the routines table exist: makes the words, resets the back end with the platform's
// terminal, installs the routines' entries and the collector's marking of the back end's records.
void init();

}
