// What the redraw benchmarks share: a window of tiles shown as widgets, drawn 200 times at 80x24 and
// 200x60 by the face renderer, each frame composed as VT text and written to /dev/null; the best time of
// each size printed as a share of the 33 ms a frame may take. Each benchmark gives its tile.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/window_redraw.h"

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

// Declared here so that redraw_main can hand the boot image and its name hashes to the runtime
// record before the application starts.
std::span<std::uint8_t const> image();
std::span<std::uint32_t const> name_hashes();

}

namespace {

using Clock = std::chrono::steady_clock;
using namespace xol;
using namespace xol::tui;

constexpr int rounds = 200;
constexpr double budget_ms = 33;

// The faces' prototype and a window of width x height cells tiled with the caller's `tile` of 20x6.
constexpr std::string_view setup = R"~(
face!: make object! [
    type: 'face offset: none size: none text: none image: none color: none menu: none data: none
    enabled?: true visible?: true selected: none flags: none options: none parent: none pane: none
    state: none rate: none edge: none para: none font: none actors: none extra: none draw: none
]
system/view: make object! [screens: none platform: _tui-platform auto-sync?: true awake: none silent?: false]
window-of: func [size [pair!] /local tiles] [
    tiles: copy []
    repeat row to integer! size/y / 6 [
        repeat column to integer! size/x / 20 [append tiles tile as-pair column - 1 * 20 row - 1 * 6]
    ]
    make face! compose/only [type: 'window size: (size) color: 0.0.64 pane: (tiles)]
]
)~";

// Lexes the whole text into one block and evaluates it from index 0; the block is rooted so that
// the collector keeps it while evaluation allocates.
void evaluate(std::string_view text)
{
    Rooted code(lexer::load_all_bytes(text));
    boot::evaluate_from(*code, 0);
}

// Makes a widget for the face under `parent`, stores in the face's face_state field a block
// holding a window handle with the new id and the integer 0, then shows each face of its pane with
// this id as parent, depth first; answers the id.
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
    // A pane that is not a block, such as none, gives the face no children.
    if (cell::type_of(*pane) == type_ids::block)
        for (std::uint32_t i = 0; i < block::rs_length_q(*pane); ++i) show(block::rs_head(*pane)[i], id);
    return id;
}

// Draws the widget with its top-left at (x, y), then each child at this position plus the child's
// left and top, truncated to whole cells; a widget without a draw operation still has its children
// drawn, and an unknown id ends the branch.
void draw_tree(WidgetId id, float x, float y)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    if (DrawOperation const draw = widget->draw) draw(id, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    for (WidgetId child : children_of(id))
        if (Widget const* each = find_widget(child)) draw_tree(child, x + each->left, y + each->top);
}

// Set by redraw_main before app::start, because run is called without arguments.
std::string_view tile_script;
char const* label;

void run()
{
    // The setup comes first so that face! and window-of exist before the tile script defines tile,
    // which window-of calls.
    evaluate(setup);
    evaluate(tile_script);
    std::FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return;
    struct Size {
        std::int32_t width, height;
    };
    for (Size const size : { Size { 80, 24 }, Size { 200, 60 } }) {
        // window-of gives 60/6 = 10 rows of 200/20 = 10 tiles at 200x60, and 4 rows of 4 tiles at
        // 80x24.
        evaluate("bench-window: window-of " + std::to_string(size.width) + "x" + std::to_string(size.height));
        WidgetId const window = show(*word::get_value(word::make_global("bench-window")), no_widget);
        show_window(window);
        std::string out;
        double best = 1e9;
        // Each round times resizing the screen, drawing the whole tree, composing and writing the
        // frame; only the fastest round is reported.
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
        std::printf("%s %3dx%-3d %8.3f ms  %5.1f%% of the 33 ms budget  %4zu widgets  %7zu bytes\n", label, size.width,
            size.height, best, 100 * best / budget_ms, state.widgets.live_count(), out.size());
        // The window is destroyed before the next size builds its own.
        destroy_widget(window);
    }
    std::fclose(sink);
}

}

namespace xol::bench {

// Keeps the tile and name for run, hands the boot image to the runtime, then lets app::start run
// the benchmark; its answer is the exit status.
int redraw_main(int argc, char** argv, std::string_view tile, char const* name)
{
    tile_script = tile;
    label = name;
    runtime::record.boot_image = boot::image();
    runtime::record.boot_name_hashes = boot::name_hashes();
    return app::start(argc, argv, run);
}

}
