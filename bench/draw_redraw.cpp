// A full redraw of a screen of DRAW faces: the tree walked, every face's draw block interpreted and drawn into
// cells (frames, fills, lines, a triangle, a circle, an ellipse, text, transforms and checked-only commands),
// rich-text faces styled by their runs, the frame composed as VT text and written to /dev/null. The faces
// are built in Xol over the terminal's platform table, as a window of them fills 80x24 and 200x60. Prints
// the best time of each size as a share of the 33 ms a frame may take; the target is under 2 ms at 200x60.
// Run it from a Release build.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/integer.h"
#include "datatypes/word.h"
#include "interpreter/boot.h"
#include "interpreter/lexer/lexer.h"
#include "runtime/roots.h"
#include "runtime/runtime_record.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/frame_output.h"
#include "view/terminal/widget_kinds.h"

namespace xol::boot {

std::span<std::uint8_t const> image();
std::span<std::uint32_t const> name_hashes();

}

namespace {

using Clock = std::chrono::steady_clock;
using namespace xol;
using namespace xol::tui;

constexpr int rounds = 200;
constexpr double budget_ms = 33;

// A window of width x height cells tiled with cells of 20x6, each holding one face of every kind.
constexpr std::string_view setup = R"~(
face!: make object! [
    type: 'face offset: none size: none text: none image: none color: none menu: none data: none
    enabled?: true visible?: true selected: none flags: none options: none parent: none pane: none
    state: none rate: none edge: none para: none font: none actors: none extra: none draw: none
]
system/view: make object! [screens: none platform: _tui-platform auto-sync?: true awake: none silent?: false]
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
window-of: func [size [pair!] /local tiles] [
    tiles: copy []
    repeat row to integer! size/y / 6 [
        repeat column to integer! size/x / 20 [append tiles tile as-pair column - 1 * 20 row - 1 * 6]
    ]
    make face! compose/only [type: 'window size: (size) color: 0.0.64 pane: (tiles)]
]
)~";

void evaluate(std::string_view text)
{
    Rooted code(lexer::load_all_bytes(text));
    boot::evaluate_from(*code, 0);
}

WidgetId show(Cell const& given, WidgetId parent)
{
    Rooted face(given);
    WidgetId const id = make_view(*face, parent);
    Rooted face_state(cell::make(type_ids::none));
    block::make_at(*face_state, 4);
    handle::make_in(*face_state, id, handle::Kind::Window);
    block::rs_append(*face_state, integer::make(0));
    set_field_quietly(*face, Name::face_state, *face_state);
    Rooted pane(field_of(*face, Name::pane));
    if (cell::type_of(*pane) == type_ids::block)
        for (std::uint32_t i = 0; i < block::rs_length_q(*pane); ++i) show(block::rs_head(*pane)[i], id);
    return id;
}

void draw_tree(WidgetId id, float x, float y)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    if (DrawOperation const draw = widget->draw) draw(id, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    for (WidgetId child : children_of(id))
        if (Widget const* each = find_widget(child)) draw_tree(child, x + each->left, y + each->top);
}

void run()
{
    evaluate(setup);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return;
    struct Size {
        std::int32_t width, height;
    };
    for (Size const size : { Size { 80, 24 }, Size { 200, 60 } }) {
        evaluate("bench-window: window-of " + std::to_string(size.width) + "x" + std::to_string(size.height));
        WidgetId const window = show(*word::get_value(word::make_global("bench-window")), no_widget);
        show_window(window);
        std::string out;
        double best = 1e9;
        for (int i = 0; i < rounds; ++i) {
            auto const start = Clock::now();
            state.screen.resize(size.width, size.height);
            draw_tree(window, 0, 0);
            out.clear();
            compose_frame(out, state.screen, { .cursor_row = size.height - 1 });
            std::fwrite(out.data(), 1, out.size(), sink);
            std::fflush(sink);
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::printf("draw faces %3dx%-3d %8.3f ms  %5.1f%% of the 33 ms budget  %4zu widgets  %7zu bytes\n", size.width,
            size.height, best, 100 * best / budget_ms, state.widgets.live_count(), out.size());
        destroy_widget(window);
    }
    std::fclose(sink);
}

}

int main(int argc, char** argv)
{
    xol::runtime::record.boot_image = xol::boot::image();
    xol::runtime::record.boot_name_hashes = xol::boot::name_hashes();
    return xol::app::start(argc, argv, run);
}
