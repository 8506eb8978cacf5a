// A program that shows windows of widgets in the terminal, for the tests that drive it through a real
// terminal (terminal_tmux.py). It starts the runtime as xol does, builds the faces of its scenario in Xol
// with an awake that logs every event to a file, makes a widget for each face, runs the frame loop, and
// prints what it kept. Usage: xol_view_driver SCENARIO LOG-FILE
//
// Keys in the windows: q ends the loop (the widget's own handler), w closes the window, s makes a fatal
// fault; in awake: p prints a line, e raises an error, x quits with status 3, k keeps the event for after the
// loop, t throws.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/pair.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/tuple.h"
#include "datatypes/word.h"
#include "interpreter/boot.h"
#include "interpreter/lexer/lexer.h"
#include "runtime/roots.h"
#include "runtime/runtime_record.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/text_drawing.h"

namespace xol::boot {

std::span<std::uint8_t const> image();
std::span<std::uint32_t const> name_hashes();

}

namespace {

using namespace xol;
using namespace xol::tui;

// The faces of every scenario, and the awake that logs.
constexpr std::string_view setup = R"~(
log: func [text] [write/append log-file rejoin [text newline]]
kept: none
ticks: 0
system/view: make object! [
    screens: reduce [make object! [type: 'screen size: 0x0]]
    platform: make object! [mouse-event?: true]
    awake: func [e /local line] [
        line: rejoin [either object? e/face [e/face/name] ["none"] " " e/type]
        if find [key key-down] e/type [append line rejoin [" " mold e/key]]
        if find [down up click dbl-click over wheel] e/type [append line rejoin [" " e/offset]]
        if e/type = 'time [append line rejoin [" " to float! now/time/precise]]
        log line
        if e/type = 'time [ticks: ticks + 1 if ticks >= 4 [throw 'enough]]
        if e/type = 'key [
            switch e/key [
                #"p" [print "printed from awake" return 'done]
                #"e" [1 / 0]
                #"x" [quit/return 3]
                #"k" [kept: e return 'done]
                #"t" [throw 'stop]
            ]
        ]
        none
    ]
]
face: func [spec] [make object! append copy [
    name: none type: 'base offset: 0x0 size: 1x1 text: none color: none flags: none rate: none pane: none state: none
] spec]
window: func [name flags rows] [face compose/deep [
    name: (name) type: 'window size: (as-pair 30 rows) flags: [(flags)] pane: reduce [
        face [name: "title" size: 30x1 text: "Xol view driver" color: 0.0.128]
        face [name: "field" offset: (as-pair 2 rows - 2) size: 12x1 text: "hello" color: 64.64.64 flags: [caret]]
        face [name: "ok" offset: (as-pair 20 rows - 2) size: 6x1 text: " OK " color: 0.128.0 flags: [focusable]]
    ]
]]
windows: switch/default scenario [
    "plain" [reduce [window "win" [] 4]]
    "caret-top" [reduce [face [
        name: "win" type: 'window size: 20x3 pane: reduce [face [name: "field" size: 10x1 text: "top" flags: [caret]]]
    ]]]
    "fullscreen" [reduce [window "full" [fullscreen] 4]]
    "fullscreen-then-plain" [reduce [window "full" [fullscreen] 4 window "win" [] 4]]
    "timers" [reduce [face [name: "win" type: 'window size: 10x1 rate: 4]]]
] [print ["unknown scenario:" scenario] quit/return 2]
)~";

constexpr std::string_view after_loops = R"~(
if kept [print ["kept:" kept/type mold kept/key kept/face/name kept/offset]]
print "driver done"
)~";

void evaluate(std::string_view text)
{
    Rooted code(lexer::load_all_bytes(text));
    boot::evaluate_from(*code, 0);
}

Cell global(std::string_view name)
{
    return *word::get_value(word::make_global(name));
}

std::uint32_t flags_of(Cell const& face)
{
    Cell const words = field_of(face, Name::flags);
    std::uint32_t flags = 0;
    if (cell::type_of(words) != type_ids::block) return flags;
    for (std::uint32_t i = 0; i < block::rs_length_q(words); ++i) {
        Cell const word = block::rs_head(words)[i];
        if (!word::is_any_word(cell::type_of(word))) continue;
        SymbolId const name = symbol::resolve(word::symbol_of(word));
        if (name == symbol::resolve(symbol::make("focusable"))) flags |= widget_flag::focusable;
        if (name == symbol::resolve(symbol::make("caret"))) flags |= widget_flag::focusable | widget_flag::has_caret;
        if (name == symbol::resolve(symbol::make("fullscreen"))) flags |= widget_flag::fullscreen;
    }
    return flags;
}

// The face's colour behind its text; a focused widget with a caret puts it after the text.
void draw_face(WidgetId id, std::int32_t x, std::int32_t y)
{
    Widget const* widget = find_widget(id);
    Rect const clip = widget_clip(x, y, id);
    Cell const color = field_of(widget->face, Name::color);
    ColorWord const background = cell::type_of(color) == type_ids::tuple ? color_from_tuple(tuple_rgb(color)) : 0;
    if (background != 0) state.screen.fill_rect(clip, background);
    std::u32string const text = code_points_of(field_of(widget->face, Name::text));
    TextStyle const style { .attributes
        = attribute::escapes | ((widget->flags & widget_flag::focused) ? attribute::bold : 0u) };
    draw_text(state.screen, text, x, y, clip, style);
    if ((widget->flags & widget_flag::has_caret) && (widget->flags & widget_flag::focused)) {
        state.caret_column = align_text(text, {}, 0, true).right + x; // an empty box: the text's extent
        state.caret_row = y;
    }
}

// An unmapped address that is not null (the undefined-behaviour sanitizer would report a null store).
std::uintptr_t volatile nowhere = 16;

bool handle_keys(WidgetId id, std::int32_t type, EventRecord const& record)
{
    if (type != event_type::key) return false;
    if (record.value == 'q') gui::post_quit_msg();
    if (record.value == 'w') {
        destroy_widget(window_of(id));
        gui::post_quit_msg();
    }
    if (record.value == 's') *reinterpret_cast<int volatile*>(nowhere) = 1;
    return true;
}

// A widget for the face and each face of its pane, the face's state naming it.
WidgetId make_widgets(Cell const& given, WidgetId parent)
{
    Rooted face(given);
    Cell const offset = field_of(*face, Name::offset);
    Cell const size = field_of(*face, Name::size);
    auto const x = static_cast<float>(parent ? pair::x(offset) : 0);
    auto const y = static_cast<float>(parent ? pair::y(offset) : 0);
    SymbolId const kind = word::symbol_of(field_of(*face, Name::type));
    WidgetId const id = make_widget(*face, kind, parent, x, y, x + static_cast<float>(pair::x(size)),
        y + static_cast<float>(pair::y(size)), flags_of(*face));
    Rooted face_state(cell::make(type_ids::none));
    block::make_at(*face_state, 4);
    handle::make_in(*face_state, id, handle::Kind::Window);
    set_field_quietly(*face, Name::face_state, *face_state);
    find_widget(id)->handler = handle_keys;
    find_widget(id)->draw = draw_face;
    Cell const rate = field_of(*face, Name::rate);
    if (cell::type_of(rate) != type_ids::none) set_rate(id, rate);
    Rooted pane(field_of(*face, Name::pane));
    if (cell::type_of(*pane) == type_ids::block)
        for (std::uint32_t i = 0; i < block::rs_length_q(*pane); ++i) make_widgets(block::rs_head(*pane)[i], id);
    return id;
}

void run_scenario()
{
    std::vector<std::string> const& arguments = runtime::record.arguments;
    std::string const scenario = arguments.size() > 1 ? arguments[1] : "plain";
    std::string const log_file = arguments.size() > 2 ? arguments[2] : "driver.log";
    evaluate("scenario: \"" + scenario + "\" log-file: to file! \"" + log_file + "\"");
    evaluate(setup);
    Rooted windows(global("windows"));
    for (std::uint32_t i = 0; i < block::rs_length_q(*windows); ++i) {
        WidgetId const window = make_widgets(block::rs_head(*windows)[i], no_widget);
        show_window(window);
        gui::do_events(false);
    }
    evaluate(after_loops);
}

}

int main(int argc, char** argv)
{
    xol::runtime::record.boot_image = xol::boot::image();
    xol::runtime::record.boot_name_hashes = xol::boot::name_hashes();
    return xol::app::start(argc, argv, run_scenario);
}
