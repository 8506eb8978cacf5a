// The GUI's C++ side at start-up: the event! datatype's words and the routines.
#pragma once

namespace xol::view {

// After the symbols and the routines table exist: makes the words and installs the routines' entries.
void init();

}
