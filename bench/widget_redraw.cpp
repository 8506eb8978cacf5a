// A full redraw of a screen of widgets: every face drawn by the face renderer (fields, buttons, check boxes,
// radio buttons, progress bars, lists, group boxes, plain texts). The target is under 2 ms at 200x60. Run it
// from a Release build.

#include "bench/window_redraw.h"

namespace {

// One tile of 20x6 cells.
constexpr std::string_view tile = R"~(
tile: func [at [pair!]] [reduce [
    make face! [type: 'field offset: at size: 10x1 text: "field text" color: 64.64.64]
    make face! [type: 'button offset: at + 11x0 size: 6x1 text: " OK " color: 0.128.0]
    make face! [type: 'check offset: at + 0x1 size: 9x1 text: "Mail" data: true]
    make face! [type: 'radio offset: at + 10x1 size: 8x1 text: "one"]
    make face! [type: 'progress offset: at + 0x2 size: 18x1 data: 0.4]
    make face! [type: 'text-list offset: at + 0x3 size: 8x3 data: ["alpha" "beta" "gamma" "delta"] selected: 2]
    make face! [type: 'group-box offset: at + 9x3 size: 10x3 text: "Box"
        options: [border-corners: round border-color: 200.0.0]]
    make face! [type: 'text offset: at + 10x4 size: 8x1 text: "^[[1mbold^[[0m x"
        font: make object! [color: 255.255.0]]
]]
)~";

}

int main(int argc, char** argv)
{
    return xol::bench::redraw_main(argc, argv, tile, "redraw");
}
