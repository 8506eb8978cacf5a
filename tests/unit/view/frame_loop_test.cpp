// The frame loop and the routing of input under a scripted clock and terminal: what each widget hears, in
// which order, when frames wait, and what the terminal receives. Each test runs one outermost loop: its end
// gives up every widget, as the end of a UI does.

#include "loop_fixture.h"

#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/time.h"
#include "interpreter/natives/natives.h"
#include "interpreter/routines.h"
#include "runtime/collector.h"
#include "runtime/output.h"

namespace xol::tui::testing {
namespace {

// A window 20x10 holding a panel "a" (with "a1" inside it) and "b", which overlaps "a" and lies above it.
struct Tree {
    WidgetId win, a, a1, b;
};
Tree tree;

void make_tree(std::uint32_t a1_flags = 0, std::uint32_t b_flags = 0)
{
    tree.win = LoopTest::widget("win", no_widget, 0, 0, 20, 10);
    tree.a = LoopTest::widget("a", tree.win, 2, 2, 12, 8);
    tree.a1 = LoopTest::widget("a1", tree.a, 1, 1, 5, 3, a1_flags);
    tree.b = LoopTest::widget("b", tree.win, 10, 1, 18, 4, b_flags);
    LoopTest::pane("win", "a b");
    LoopTest::pane("a", "a1");
    show_window(tree.win);
}

// SGR mouse reports at 0-based screen cells.
std::string mouse(int button, int x, int y, char final)
{
    return "\x1B[<" + std::to_string(button) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + final;
}
std::string press(int x, int y)
{
    return mouse(0, x, y, 'M');
}
std::string release(int x, int y)
{
    return mouse(0, x, y, 'm');
}
std::string click_at(int x, int y)
{
    return press(x, y) + release(x, y);
}
std::string motion(int x, int y)
{
    return mouse(35, x, y, 'M');
}

using Heard = std::vector<std::string>;

// The entries of one widget, of some event types.
Heard heard_of(std::string const& name, std::vector<std::string> const& types)
{
    Heard kept;
    for (std::string const& entry : heard) {
        if (!entry.starts_with(name + ":")) continue;
        std::string const type
            = entry.substr(name.size() + 1, entry.find_first_of("@=", name.size() + 1) - name.size() - 1);
        if (std::find(types.begin(), types.end(), type) != types.end()) kept.push_back(entry);
    }
    return kept;
}

void run_until(std::int64_t end_ms)
{
    terminal.end_at = end_ms;
    gui::do_events(false);
}

TEST_F(LoopTest, ButtonsGoDeepestFirstAndTheTopmostChildIsHit)
{
    use_awake();
    answer("a:down");
    make_tree();
    heard.clear();
    arrive(1010, click_at(4, 4)); // a1 inside a: a takes the down, so the window is not offered it
    arrive(1600, click_at(11, 2)); // inside both a and b: b lies above
    run_until(1700);
    EXPECT_EQ(heard,
        (Heard { "a1:down@1,1", "a:down@2,2", "a1:up@1,1", "a:up@2,2", "win:up@4,4", "a1:click@1,1", "b:down@1,1",
            "win:down@11,2", "b:up@1,1", "win:up@11,2", "b:click@1,1" }));
}

TEST_F(LoopTest, HoveringOverAndAway)
{
    use_awake();
    make_tree();
    heard.clear();
    run("clear log");
    arrive(1010, motion(4, 4)); // onto a1: nothing was hovered, the whole path hears it
    arrive(1050, motion(3, 3)); // still a1
    arrive(1090, motion(2, 2)); // a, a1's parent: a1 hears that the pointer left it
    arrive(1130, motion(12, 2)); // b, a's sibling: a is left, b entered
    run_until(1200);
    EXPECT_EQ(
        heard, (Heard { "win:over@4,4", "a:over@2,2", "a1:over@1,1", "a1:over@0,0", "a:over@0,0", "b:over@2,1" }));
    EXPECT_EQ(xol_log(),
        "win:over:none:[] a:over:none:[] a1:over:none:[] a1:over:none:[away] a:over:none:[away] "
        "b:over:none:[]");
}

TEST_F(LoopTest, AllOverWidgetsHearEveryMotionUntilOneTakesIt)
{
    use_awake();
    answer("a:over");
    make_tree(widget_flag::all_over);
    find_widget(tree.win)->flags |= widget_flag::all_over;
    find_widget(tree.a)->flags |= widget_flag::all_over;
    heard.clear();
    arrive(1010, motion(4, 4));
    at(1040, [] { heard.clear(); });
    arrive(1050, motion(5, 4)); // a1 stays hovered: only the all-over pass
    run_until(1100);
    EXPECT_EQ(heard, (Heard { "a1:over@2,1", "a:over@3,2" }));
}

TEST_F(LoopTest, ClicksAndDoubleClicksFollowTheClock)
{
    make_tree();
    arrive(1010, click_at(4, 4));
    // The pointer moves between the clicks: frames come faster, the double-click time stays.
    for (int t = 1020; t < 1200; t += 5) arrive(t, motion(4 + (t / 5) % 2, 4));
    arrive(1210, click_at(4, 4)); // 200 ms later: a double click
    arrive(1400, click_at(4, 4)); // after a double click: a click again
    arrive(2200, click_at(4, 4)); // 800 ms later: a single click
    run_until(2300);
    EXPECT_EQ(heard_of("a1", { "click", "dbl-click" }),
        (Heard { "a1:click@1,1", "a1:click@1,1", "a1:dbl-click@1,1", "a1:click@1,1", "a1:click@1,1" }));
    // A double click reaches the pressed widgets above the one that made it.
    EXPECT_EQ(heard_of("win", { "click", "dbl-click" }), (Heard { "win:click@4,4", "win:dbl-click@4,4" }));
}

TEST_F(LoopTest, TheFocusMovesToAClickedFocusableWidget)
{
    make_tree(widget_flag::focusable, widget_flag::focusable);
    // a1, the window's first focusable widget, took the focus when the window was shown.
    EXPECT_EQ(heard, (Heard { "win:unfocus", "a1:focus" }));
    heard.clear();
    arrive(1010, click_at(11, 2));
    static bool moved;
    moved = false;
    at(1050, [] {
        moved = state.focused == tree.b && (find_widget(tree.b)->flags & widget_flag::focused)
            && !(find_widget(tree.a1)->flags & widget_flag::focused);
    });
    run_until(1100);
    EXPECT_EQ(heard,
        (Heard { "b:down@1,1", "win:down@11,2", "b:up@1,1", "win:up@11,2", "b:click@1,1", "a1:unfocus", "b:focus" }));
    EXPECT_TRUE(moved);
}

// key-down then key to awake; the widget's own handler hears the key only when neither was handled.
TEST_F(LoopTest, KeysStopWhenHandled)
{
    use_awake();
    answer("a1:key-down");
    answer("b:key");
    make_tree(widget_flag::focusable, widget_flag::focusable);
    run("clear log");
    heard.clear();
    arrive(1010, "x");
    at(1040, [] { move_focus(tree.b); });
    arrive(1050, "y");
    at(1080, [] { move_focus(tree.win); });
    arrive(1090, "z\x1B[A");
    run_until(1150);
    EXPECT_EQ(xol_log(),
        R"(a1:key-down:#"x":[] a1:unfocus:none:[] b:focus:none:[] b:key-down:#"y":[] b:key:#"y":[] )"
        R"(b:unfocus:none:[] win:focus:none:[] win:key-down:#"z":[] win:key:#"z":[] win:key-down:up:[] )"
        R"(win:key:up:[])");
    EXPECT_EQ(heard_of("win", { "key" }), (Heard { "win:key=122", "win:key=-20" }));
    EXPECT_EQ(heard_of("a1", { "key" }), Heard {});
    EXPECT_EQ(heard_of("b", { "key" }), Heard {});
}

// Widgets destroyed by a handler hear nothing more, and the routing goes on without them.
TEST_F(LoopTest, AHandlerDestroyingItsWidgetAndItsWindow)
{
    make_tree();
    heard.clear();
    static bool gone;
    gone = false;
    reactions["a1"] = [](WidgetId id, std::int32_t type) {
        if (type != event_type::down) return;
        WidgetId const window = window_of(id);
        destroy_widget(id);
        destroy_widget(window);
        gone = state.windows.empty() && state.current_window == no_widget && state.widgets.live_count() == 0
            && state.hovered == no_widget && state.focused == no_widget;
    };
    arrive(1010, click_at(4, 4) + motion(5, 5) + "k");
    run_until(1100);
    EXPECT_EQ(heard, (Heard { "a1:down@1,1" }));
    EXPECT_TRUE(gone);
}

// awake closing every window, as a script's key handler may: what the event would have gone on to (key
// after key-down, the widget's own handler, the widgets above on the path, the click) hears nothing, and
// the loop goes on without windows. awake closes them through send-event-os, whose entry the test takes.
TEST_F(LoopTest, AwakeClosingEveryWindowStopsWhatFollows)
{
    struct Case {
        char const* name;
        char const* closer; // the "name:type" of the event whose awake closes
        std::string input;
        char const* log;
        Heard heard;
    };
    Case const cases[] = {
        { "at key-down", "a1:key-down", "xy", "a1:key-down", {} },
        { "at key", "a1:key", "xy", "a1:key-down a1:key", {} },
        { "at a button's down", "a1:down", click_at(4, 4) + motion(12, 2) + "x", "a1:down", { "a1:down@1,1" } },
        { "at a click", "a1:click", click_at(4, 4) + click_at(4, 4),
            "a1:down a:down win:down a1:up a:up win:up a1:click",
            { "a1:down@1,1", "a:down@2,2", "win:down@4,4", "a1:up@1,1", "a:up@2,2", "win:up@4,4", "a1:click@1,1" } },
    };
    routines::install("send-event-os", [] {
        std::vector<WidgetId> windows;
        for (WindowRecord const& record : state.windows) windows.push_back(record.window);
        for (WidgetId window : windows) destroy_widget(window);
        stack::set_only_result(logic::make(false));
    });
    for (Case const& c : cases) {
        run(std::string("closer: \"") + c.closer + R"(" log: copy [] system/view: make object! [
            awake: func [e /local name] [
                name: rejoin [e/face/name ":" e/type]
                append log name
                if name = closer [send-event-os e true]
                none
            ]
        ])");
        make_tree(widget_flag::focusable);
        run("clear log");
        heard.clear();
        arrive(terminal.now + 10, c.input);
        run_until(terminal.now + 200);
        EXPECT_EQ(xol_log(), c.log) << c.name;
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_TRUE(state.windows.empty()) << c.name;
    }
}

// An event kept by awake reads the same fields after its dispatch, after the UI that made it has ended and
// after a collection: its record is a copy, not the widget.
TEST_F(LoopTest, KeptEventsReadTheirFieldsLater)
{
    run(R"(kept: copy [] system/view: make object! [awake: func [e] [
        if any [e/type = 'key all [find [wheel click] e/type e/face/name = "a1"]] [append kept e]
        none
    ]])");
    make_tree();
    arrive(1010, "\x1B[15~\x1B[6~\xC3\xA9\x1B[Z");
    arrive(1050, mouse(64 + 16, 4, 4, 'M') + mouse(65, 5, 4, 'M') + click_at(5, 3));
    run_until(1100);
    EXPECT_EQ(state.widgets.live_count(), 0u);
    gc::collect();
    run(R"(text: copy "" foreach e kept [
        append text rejoin [e/type " " mold e/key " " e/offset " " mold e/picked " " e/face/name " "
            mold e/window " " mold e/flags " " e/ctrl? " " e/shift? " " mold e/orientation "|"]
    ])");
    EXPECT_EQ(string::to_utf8(global("text")),
        "key F5 0x0 -35 win none [] false false none|"
        "key page-down 0x0 -29 win none [] false false none|"
        "key #\"é\" 0x0 233 win none [] false false none|"
        "key #\"^-\" 0x0 9 win none [shift] false true none|"
        "wheel none 1x1 1.0 a1 none [control] true false none|"
        "wheel none 2x1 -1.0 a1 none [] false false none|"
        "click none 2x0 0 a1 none [] false false none|");
}

// An error raised in awake by an inner loop goes through every loop to whatever catches it; the UI is
// given up on the way, and the loops' counts are as if none had run.
TEST_F(LoopTest, AnErrorFromAwakeLeavesEveryLoopAndTheUi)
{
    run("system/view: make object! [awake: func [e] [if e/type = 'key-down [1 / 0] none]]");
    make_tree();
    reactions["a1"] = [](WidgetId, std::int32_t type) {
        if (type != event_type::click) return;
        heard.push_back("inner start");
        terminal.end_at = terminal.now + 1000;
        gui::do_events(false);
        heard.push_back("inner end");
    };
    arrive(1010, click_at(4, 4));
    arrive(1200, "x");
    std::optional<ErrorId> const raised = raised_by([] { run_until(5000); });
    EXPECT_EQ(raised, err::math::zero_divide);
    EXPECT_LT(terminal.now, 1300) << "no loop went on after the error";
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "inner end"), 0);
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(terminal.mode);
    EXPECT_EQ(state.loop_depth, 0);
    EXPECT_EQ(state.running_loops, 0);
    EXPECT_EQ(state.widgets.live_count(), 0u);
    EXPECT_TRUE(terminal.written.ends_with("\x1B[?25h")) << "the leave sequence written";
}

// Pointer rows count from the screen row where the UI begins, as the terminal's cursor report gave it. A
// report nobody asked for is a key that looks like one (Shift-F3 is "\e[1;2R"): it moves nothing.
TEST_F(LoopTest, PointerRowsCountFromTheUisFirstRow)
{
    make_tree();
    heard.clear();
    arrive(1010, "\x1B[3;1R"); // the UI begins on the third row
    arrive(1030, "\x1B[1;2R");
    arrive(1050, click_at(4, 6));
    run_until(1100);
    EXPECT_EQ(heard_of("a1", { "down", "up", "click" }), (Heard { "a1:down@1,1", "a1:up@1,1", "a1:click@1,1" }));
}

// An id stops finding its widget once released, and its slot is used again only after the recycle, under
// another generation. The table holds 65535 live widgets: one more raises an error rather than making an
// id that finds nothing.
TEST_F(LoopTest, WidgetIdsAndTheTablesLimit)
{
    WidgetTable table;
    WidgetId const first = table.make();
    table.release(first);
    EXPECT_EQ(table.find(first), nullptr);
    EXPECT_NE(table.make() & 0xFFFF, first & 0xFFFF) << "the slot waits for the recycle";
    table.recycle();
    WidgetId const reused = table.make();
    EXPECT_EQ(reused & 0xFFFF, first & 0xFFFF);
    EXPECT_NE(reused, first);
    EXPECT_EQ(table.find(first), nullptr);
    EXPECT_NE(table.find(reused), nullptr);
    while (table.live_count() < 0xFFFF) table.make();
    EXPECT_EQ(raised_by([&] { table.make(); }), err::internal::limit_hit);
    table.release(reused);
    table.recycle();
    EXPECT_NE(table.find(table.make()), nullptr);
}

TEST_F(LoopTest, RateTimersTickByTheClock)
{
    make_tree();
    Cell const bad[] = { integer::make(0), integer::make(-1), time::make(0), time::make(-1), string::from_utf8("1") };
    for (Cell const& rate : bad)
        EXPECT_EQ(raised_by([&] { set_rate(tree.win, rate); }), err::script::invalid_facet_type);
    EXPECT_TRUE(state.timers.empty());
    set_rate(tree.a, integer::make(4));
    set_rate(tree.a, none_value);
    EXPECT_TRUE(state.timers.empty()) << "none stops the timer";

    run("ticks: 0 halves: 0 system/view: make object! [awake: func [e] [if e/type = 'time [either e/face/name = "
        "\"win\" [ticks: ticks + 1] [halves: halves + 1]] none]]");
    set_rate(tree.win, integer::make(4));
    set_rate(tree.b, time::make(0.5));
    run_until(2000); // 31 frames of 33 ms
    EXPECT_EQ(integer::get(global("ticks")), 4);
    EXPECT_EQ(integer::get(global("halves")), 2);
}

// A frame that took 50 ms is followed by no wait, and the timers advance by what the clock says. awake hands
// each time event to send-event-os, whose entry the test takes: a's timer (every frame) marks the frame, b's
// (every 100 ms) makes its frame take 50 ms.
TEST_F(LoopTest, FramesWaitOnlyForWhatIsLeftOfTheirTime)
{
    make_tree();
    routines::install("send-event-os", [] {
        if (logic::get(*natives::argument(1))) {
            terminal.waits.push_back(-50);
            terminal.now += 50;
        } else {
            terminal.waits.push_back(0);
        }
        stack::set_only_result(logic::make(false));
    });
    run(R"(system/view: make object! [awake: func [e] [if e/type = 'time [send-event-os e e/face/name = "b"] none]])");
    set_rate(tree.a, integer::make(1000));
    set_rate(tree.b, integer::make(10));
    run_until(1200);
    std::vector<std::int32_t> const& waits = terminal.waits;
    ASSERT_GE(waits.size(), 11u);
    EXPECT_EQ(std::vector<std::int32_t>(waits.begin(), waits.begin() + 11),
        (std::vector<std::int32_t> { 33, 0, 33, 0, 33, 0, 33, 0, -50, 0, 33 }))
        << "after the frame of 50 ms the next frame came at once";
}

TEST_F(LoopTest, ABlockingLoopAfterASinglePassStartsTheUi)
{
    make_tree();
    EXPECT_FALSE(gui::do_events(true)) << "nothing read";
    EXPECT_EQ(terminal.enters, 0) << "a single pass never starts the UI";
    arrive(1050, "x");
    run_until(1100);
    EXPECT_EQ(terminal.enters, 1);
    EXPECT_FALSE(state.active);
    // The end of the outermost loop gave up the UI: its widgets, windows and their faces' states.
    EXPECT_EQ(state.widgets.live_count(), 0u);
    EXPECT_TRUE(state.windows.empty());
    EXPECT_EQ(cell::type_of(field_of(global("win"), Name::face_state)), type_ids::none);
    EXPECT_GE(terminal.discards, 1) << "what was typed for the UI does not reach the console";
}

// wait, run by an event's handler, makes one pass of the loop: the keys typed meanwhile are routed at once.
TEST_F(LoopTest, WaitMakesOnePassWhileTheUiIsShown)
{
    make_tree();
    reactions["a1"] = [](WidgetId, std::int32_t type) {
        if (type != event_type::click) return;
        terminal.input.push_front({ terminal.now, "z" });
        heard.push_back("wait");
        run("wait 0.001");
        heard.push_back("waited");
    };
    run("wait 0.001"); // no UI shown: no pass, nothing happens
    arrive(1010, click_at(4, 4));
    run_until(1200);
    auto const waited = std::find(heard.begin(), heard.end(), "wait");
    ASSERT_NE(waited, heard.end());
    EXPECT_EQ(waited[1], "win:key=122") << "the key went to the focused window during the wait";
    EXPECT_EQ(waited[2], "waited");
}

TEST_F(LoopTest, NestedLoopsEndOneAtATime)
{
    make_tree();
    gui::post_quit_msg(); // no loop runs: nothing happens
    EXPECT_EQ(state.loop_depth, 0);
    reactions["a1"] = [](WidgetId, std::int32_t type) {
        if (type != event_type::click) return;
        heard.push_back("inner start");
        std::int64_t const outer_end = terminal.end_at;
        terminal.end_at = terminal.now + 100;
        gui::do_events(false);
        terminal.end_at = outer_end;
        heard.push_back("inner end");
    };
    arrive(1010, click_at(4, 4));
    arrive(1300, "x");
    run_until(1500);
    EXPECT_EQ(terminal.enters, 1) << "the inner loop leaves the UI as it is";
    auto const start = std::find(heard.begin(), heard.end(), "inner start");
    ASSERT_NE(start, heard.end());
    EXPECT_EQ(start[1], "inner end");
    EXPECT_GE(terminal.now, 1500) << "the outer loop went on to its own end";
    EXPECT_EQ(state.loop_depth, 0);
    EXPECT_EQ(state.running_loops, 0);
}

// A throw that leaves awake stops there while a loop runs, and ends the loop after its frame.
TEST_F(LoopTest, AThrowFromAwakeEndsTheLoop)
{
    make_tree();
    run("count: 0 system/view: make object! [awake: func [e] [count: count + 1 if e/type = 'key-down [throw 'out]]]");
    arrive(1010, "ab");
    run_until(5000);
    EXPECT_LT(terminal.now, 1100) << "the loop ended at the throw";
    // Both keys of the frame are routed: key-down (which throws), then key.
    EXPECT_EQ(integer::get(global("count")), 4);
    EXPECT_EQ(state.loop_depth, 0);
    // With no loop running, the throw goes on to its catch.
    make_tree();
    EXPECT_TRUE(raised_by([] { send_event(event_type::key_down, EventRecord { tree.a1 }, 0); }).has_value());
}

TEST_F(LoopTest, PrintingTakesTheUiAwayAndBringsItBack)
{
    use_awake(); // no mouse reporting
    make_tree();
    begin_interface();
    redraw();
    ASSERT_TRUE(state.ui_drawn);
    EXPECT_EQ(state.cursor_row, 9);
    terminal.written.clear();
    conout::harness::capture(true);
    print::cstr("hello\n");
    EXPECT_TRUE(terminal.line_ends == false) << "line feeds untranslated again after the print";
    conout::harness::capture(false);
    EXPECT_EQ(terminal.written, "\r\x1B[9A\x1B[0J\x1B[6n");
    EXPECT_FALSE(state.ui_drawn);
    EXPECT_TRUE(state.redraw_needed);
    EXPECT_EQ(terminal.leave_sequence, "\x1B[?25h") << "nothing to move below once the UI is gone";
    end_interface();
}

TEST_F(LoopTest, LeavingPutsThePromptBelowTheUi)
{
    struct Case {
        char const* name;
        bool caret;
        bool mouse;
        bool fullscreen;
        std::string start;
        std::string leave;
    };
    Case const cases[] = {
        { "no caret: the cursor is on the last row", false, false, false, "\x1B[6n", "\r\n\x1B[?25h" },
        { "a caret on the first row", true, false, false, "\x1B[6n", "\x1B[2B\r\n\x1B[?25h" },
        { "mouse reporting", false, true, false, "\x1B[6n\x1B[?1000h\x1B[?1003h\x1B[?1015h\x1B[?1006h",
            "\r\n\x1B[?1000l\x1B[?1003l\x1B[?1015l\x1B[?1006l\x1B[?25h" },
        { "fullscreen", false, false, true, "\x1B[?1049h\x1B[2J", "\x1B[?1049l\x1B[?25h" },
        { "a plain UI after a fullscreen one", false, false, false, "\x1B[6n", "\r\n\x1B[?25h" },
    };
    for (Case const& c : cases) {
        terminal.written.clear();
        use_awake(c.mouse);
        WidgetId const win = widget("win", no_widget, 0, 0, 6, 3, c.fullscreen ? widget_flag::fullscreen : 0);
        WidgetId const field
            = widget("f", win, 1, 0, 5, 1, c.caret ? widget_flag::has_caret | widget_flag::focusable : 0);
        pane("win", "f");
        if (c.caret)
            find_widget(field)->draw = [](WidgetId, std::int32_t, std::int32_t) {
                state.caret_column = 2;
                state.caret_row = 0;
            };
        show_window(win);
        run_until(terminal.now + 100);
        EXPECT_EQ(terminal.written.substr(0, c.start.size()), c.start) << c.name;
        ASSERT_GE(terminal.written.size(), c.leave.size()) << c.name;
        EXPECT_EQ(terminal.written.substr(terminal.written.size() - c.leave.size()), c.leave) << c.name;
        EXPECT_FALSE(state.alt_screen_wanted) << c.name;
    }
}

TEST_F(LoopTest, AResizeReachesTheScreenAndEveryWindow)
{
    run("system/view: make object! [screens: reduce [make object! [type: 'screen size: 80x24]]]");
    make_tree();
    heard.clear();
    terminal.size = { 100, 30 };
    terminal.resized = true;
    run_until(1050);
    EXPECT_EQ(state.columns, 100);
    EXPECT_EQ(state.rows, 30);
    run("size: system/view/screens/1/size");
    Cell const size = global("size");
    EXPECT_EQ(size.word2, 100u);
    EXPECT_EQ(size.word3, 30u);
    EXPECT_EQ(heard_of("win", { "resize" }), (Heard { "win:resize" }));
}

// A time event's handlers may remove and add timers: the walk finds each timer again by its id. awake logs
// each time event and hands a's to send-event-os, whose entry the test takes: it stops b's timer, destroys
// a1 (and its timer) and starts one for the window.
TEST_F(LoopTest, TimeEventsChangeTheTimers)
{
    make_tree();
    routines::install("send-event-os", [] {
        remove_timer(tree.b);
        destroy_widget(tree.a1);
        set_rate(tree.win, integer::make(1));
        stack::set_only_result(logic::make(false));
    });
    run(R"(log: copy [] system/view: make object! [awake: func [e] [
        if e/type = 'time [append log e/face/name  if e/face/name = "a" [send-event-os e true]]
        none
    ]])");
    for (WidgetId widget : { tree.a, tree.b, tree.a1 }) set_rate(widget, time::make(0.05));
    run_until(1060);
    EXPECT_EQ(xol_log(), "a");
}

// Without a terminal the loop sleeps out its frames, timers tick by the clock, and nothing is written.
TEST_F(LoopTest, WithoutATerminalNothingIsWritten)
{
    terminal.input_terminal = false;
    make_tree();
    run("ticks: 0 system/view: make object! [awake: func [e] [if e/type = 'time [ticks: ticks + 1] none]]");
    set_rate(tree.win, integer::make(4));
    arrive(1010, "abc");
    run_until(2000);
    EXPECT_EQ(integer::get(global("ticks")), 4);
    EXPECT_EQ(terminal.written, "");
    EXPECT_TRUE(terminal.waits.empty());
    EXPECT_FALSE(terminal.sleeps.empty());
    EXPECT_EQ(terminal.enters, 0);
}

TEST_F(LoopTest, ClipsStayInsideTheParentAndTheScreen)
{
    WidgetId const win = widget("win", no_widget, 0, 0, 10, 5);
    WidgetId const panel = widget("p", win, 2, 1, 6, 4);
    WidgetId const inner = widget("i", panel, -1, 1, 6, 2);
    WidgetId const wide = widget("w", win, -3, -1, 30, 2);
    state.screen.resize(10, 5);
    EXPECT_EQ(widget_clip(2, 1, panel), (Rect { 2, 1, 6, 4 }));
    EXPECT_EQ(widget_clip(1, 2, inner), (Rect { 2, 2, 6, 3 })) << "cut to its panel";
    EXPECT_EQ(widget_clip(-3, -1, wide), (Rect { 0, 0, 10, 2 })) << "a window's child is cut to the screen only";
}

}
}
