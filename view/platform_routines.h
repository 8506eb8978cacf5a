// The terminal's platform routines and the routines of TUI-helpers, given their entries at start-up.
#pragma once

namespace xol::view {

void install_platform_routines();

}
