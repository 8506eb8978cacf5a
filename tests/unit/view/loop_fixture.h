// The frame loop under a scripted terminal: a clock that moves only by the loop's waits and the work the
// test says a frame took, input that arrives at given times, and everything written collected. Widgets are
// made for faces built by Xol code, and log what they hear.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../runtime/runtime_fixture.h"
#include "datatypes/block.h"
#include "datatypes/handle.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "interpreter/boot.h"
#include "interpreter/evaluator.h"
#include "interpreter/lexer/lexer.h"
#include "runtime/roots.h"
#include "view/terminal/backend.h"
#include "view/terminal/face_access.h"
#include "view/terminal/terminal_io.h"
#include "view/terminal/text_drawing.h"

namespace xol::tui::testing {

struct ScriptedTerminal {
    struct Chunk {
        std::int64_t at_ms;
        std::string bytes;
    };
    std::int64_t now = 1000;
    std::deque<Chunk> input;
    std::string written;
    std::vector<std::int32_t> waits;
    std::vector<std::int32_t> sleeps;
    std::int64_t end_at = 1 << 30; // the loop is asked to end once the clock passes it
    bool input_terminal = true;
    bool output_terminal = true;
    bool mode = false;
    bool line_ends = false;
    int enters = 0;
    int discards = 0;
    bool resized = false;
    bool reply_awaited = false;
    std::string leave_sequence;
    platform::WindowSize size { 40, 12 };
    // What the test does between frames once the clock reaches a time.
    std::deque<std::pair<std::int64_t, void (*)()>> actions;
};

inline ScriptedTerminal terminal;

inline void pass_time(std::int64_t milliseconds)
{
    std::int64_t const arrival = terminal.input.empty() ? terminal.now + milliseconds : terminal.input.front().at_ms;
    terminal.now = std::max(terminal.now, std::min(terminal.now + milliseconds, arrival));
    while (!terminal.actions.empty() && terminal.actions.front().first <= terminal.now) {
        auto const action = terminal.actions.front().second;
        terminal.actions.pop_front();
        action();
    }
    if (terminal.now >= terminal.end_at) {
        terminal.end_at = 1 << 30;
        gui::post_quit_msg();
    }
}

inline void use_scripted_terminal()
{
    terminal = ScriptedTerminal {};
    io = TerminalIo {
        .input_is_terminal = [] { return terminal.input_terminal; },
        .output_is_terminal = [] { return terminal.output_terminal; },
        .window_size = []() -> std::optional<platform::WindowSize> { return terminal.size; },
        .enter_mode =
            [] {
                ++terminal.enters;
                terminal.mode = true;
                return true;
            },
        .leave_mode =
            [] {
                if (!terminal.mode) return;
                terminal.mode = false;
                terminal.written += terminal.leave_sequence;
            },
        .mode_on = [] { return terminal.mode; },
        .set_line_ends = [](bool translate) { terminal.line_ends = translate; },
        .set_leave_sequence = [](std::string_view bytes) { terminal.leave_sequence = bytes; },
        .set_reply_awaited = [](bool awaited) { terminal.reply_awaited = awaited; },
        .watch_resize = [](bool) {},
        .take_resize = [] { return std::exchange(terminal.resized, false); },
        .read = [](std::uint8_t* buffer, std::size_t capacity) -> std::size_t {
            std::size_t count = 0;
            while (!terminal.input.empty() && terminal.input.front().at_ms <= terminal.now) {
                std::string& bytes = terminal.input.front().bytes;
                std::size_t const taken = std::min(bytes.size(), capacity - count);
                std::copy_n(bytes.begin(), taken, buffer + count);
                count += taken;
                bytes.erase(0, taken);
                if (!bytes.empty()) break;
                terminal.input.pop_front();
            }
            return count;
        },
        .wait =
            [](std::int32_t milliseconds) {
                terminal.waits.push_back(milliseconds);
                pass_time(milliseconds);
            },
        .sleep =
            [](std::int32_t milliseconds) {
                terminal.sleeps.push_back(milliseconds);
                terminal.now += milliseconds;
                pass_time(0);
            },
        .discard = [] { ++terminal.discards; },
        .write = [](char const* bytes, std::size_t count) { terminal.written.append(bytes, count); },
        .now = [] { return terminal.now; },
    };
}

// What the widgets heard, as "name:type@x,y" entries ("+flags" for the away flag).
inline std::vector<std::string> heard;
inline std::map<WidgetId, std::string> names;
// Per widget name, the event types its handler answers as handled.
inline std::map<std::string, std::vector<std::int32_t>> handles;
// Run by a handler before it answers: the test's own reaction to an event.
inline std::map<std::string, void (*)(WidgetId, std::int32_t)> reactions;

inline std::string type_word(std::int32_t type)
{
    switch (type) {
    case event_type::down:
        return "down";
    case event_type::up:
        return "up";
    case event_type::mid_down:
        return "mid-down";
    case event_type::mid_up:
        return "mid-up";
    case event_type::click:
        return "click";
    case event_type::dbl_click:
        return "dbl-click";
    case event_type::wheel:
        return "wheel";
    case event_type::over:
        return "over";
    case event_type::key:
        return "key";
    case event_type::key_down:
        return "key-down";
    case event_type::focus:
        return "focus";
    case event_type::unfocus:
        return "unfocus";
    case event_type::resize:
        return "resize";
    case event_type::time:
        return "time";
    default:
        return std::to_string(type);
    }
}

inline bool logging_handler(WidgetId id, std::int32_t type, EventRecord const& record)
{
    std::string const& name = names[id];
    std::string entry = name + ":" + type_word(type);
    if (type != event_type::focus && type != event_type::unfocus && type != event_type::resize
        && type != event_type::time) {
        auto const number = [](float value) { return std::to_string(static_cast<int>(value)); };
        if (type == event_type::key || type == event_type::wheel)
            entry += "=" + std::to_string(record.value);
        else
            entry += "@" + number(record.x) + "," + number(record.y);
    }
    heard.push_back(entry);
    if (auto const reaction = reactions.find(name); reaction != reactions.end()) reaction->second(id, type);
    std::vector<std::int32_t> const& taken = handles[name];
    return std::find(taken.begin(), taken.end(), type) != taken.end();
}

// Fills the widget's cells with the first letter of its name.
inline void letter_draw(WidgetId id, std::int32_t x, std::int32_t y)
{
    Rect const clip = widget_clip(x, y, id);
    char32_t const letter = static_cast<char32_t>(names[id][0]);
    for (std::int32_t row = clip.top; row < clip.bottom; ++row)
        for (std::int32_t column = clip.left; column < clip.right; ++column)
            state.screen.at(column, row) = ScreenCell { letter };
}

struct LoopTest : RuntimeTest {
    void SetUp() override
    {
        RuntimeTest::SetUp();
        boot::run_library();
        use_scripted_terminal();
        heard.clear();
        names.clear();
        handles.clear();
        reactions.clear();
    }
    void TearDown() override
    {
        use_platform_io();
        RuntimeTest::TearDown();
    }

    // Evaluates the Xol text, dropping its value.
    static void run(std::string_view text)
    {
        Rooted source(string::from_utf8(text));
        Rooted code(lexer::load_all(*source));
        interp::eval_block(*code, false);
        stack::pop(1);
    }

    static Cell global(std::string_view name) { return *word::get_value(word::make_global(name)); }

    // A face held by the global word `name`, and a widget for it named so, logging what it hears. The face's
    // state names the widget, and its pane may list the faces of the widgets made inside it.
    static WidgetId widget(std::string_view name, WidgetId parent, float left, float top, float right, float bottom,
        std::uint32_t flags = 0)
    {
        run(std::string(name) + ": make object! [name: \"" + std::string(name)
            + "\" type: 'base pane: none state: none]");
        Rooted face(global(name));
        WidgetId const id = make_widget(*face, symbol::make("base"), parent, left, top, right, bottom, flags);
        Rooted face_state(cell::make(type_ids::none));
        block::make_at(*face_state, 4);
        handle::make_in(*face_state, id, handle::Kind::Window);
        set_field_quietly(*face, Name::face_state, *face_state);
        Widget& record = *find_widget(id);
        record.handler = logging_handler;
        record.draw = letter_draw;
        names[id] = std::string(name);
        return id;
    }

    static void pane(std::string_view parent, std::string_view children)
    {
        run(std::string(parent) + "/pane: reduce [" + std::string(children) + "]");
    }

    static void arrive(std::int64_t at_ms, std::string bytes) { terminal.input.push_back({ at_ms, std::move(bytes) }); }
    static void at(std::int64_t at_ms, void (*action)()) { terminal.actions.push_back({ at_ms, action }); }

    // system/view with an awake that answers done to the events named in `answers` ("name:type") and keeps
    // in `log` each event it heard, with its key and flags.
    static void use_awake(bool mouse = false)
    {
        run(std::string("answers: copy [] log: copy [] system/view: make object! [")
            + "platform: make object! [mouse-event?: " + (mouse ? "true" : "false") + R"(]
            awake: func [e /local name] [
                name: rejoin [e/face/name ":" e/type]
                append log rejoin [name ":" mold e/key ":" mold e/flags]
                if find answers name ['done]
            ]
        ])");
    }
    static void answer(std::string_view name) { run(std::string("append answers \"") + std::string(name) + "\""); }
    static std::string xol_log()
    {
        run("text: form log");
        return string::to_utf8(global("text"));
    }
};

}
