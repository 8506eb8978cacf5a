// A full redraw of a screen of DRAW faces: every face's draw block interpreted and drawn into cells (frames,
// fills, lines, a triangle, a circle, an ellipse, text, transforms and checked-only commands), rich-text
// faces styled by their runs. The target is under 2 ms at 200x60. Run it from a Release build.

#include "bench/window_redraw.h"

namespace {

// One tile of 20x6 cells.
constexpr std::string_view tile = R"~(
red: 255.0.0
tile: func [at [pair!]] [reduce [
    make face! [type: 'base offset: at size: 10x4 color: 64.64.64 draw: [
        pen red fill-pen 0.0.200 box 0x0 9x3 2 line-width 2 line 1x1 8x2 text 2x1 "box"
    ]]
    make face! [type: 'base offset: at + 10x0 size: 10x4 draw: [
        pen 0.255.0 circle 4x2 2 fill-pen linear red 0.0.255 0x0 9x3 pad triangle 6x0 9x3 5x3
    ]]
    make face! [type: 'base offset: at + 0x4 size: 10x2 draw: [
        push [pen 255.255.0 ellipse 0x0 9x2] rotate 30 5x1 [text 1x0 "turned"] matrix [1 0 0 1 0 0]
        shape [move 0x0 line 2x2 4x0 close] clip 0x0 5x2 intersect [line 0x1 9x1] anti-alias off
    ]]
    make face! [type: 'rich-text offset: at + 10x4 size: 10x2 text: "rich 漢字 text^/line two"
        data: [1x4 bold 6x2 255.0.0 backdrop 0.0.128 9x4 italic underline 14x3 0.255.0 strike]]
]]
)~";

}

int main(int argc, char** argv)
{
    return xol::bench::redraw_main(argc, argv, tile, "draw faces");
}
