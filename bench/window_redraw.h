#pragma once

#include <string_view>

namespace xol::bench {

// Runs the redraw benchmark over windows tiled with `tile`, a script defining `tile: func [at [pair!]]` that
// answers the faces of one 20x6 tile at `at`; `name` heads each printed line.
int redraw_main(int argc, char** argv, std::string_view tile, char const* name);

}
