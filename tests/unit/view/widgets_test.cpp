// Widgets made from faces: what each kind draws (the buffer as text and attributes), field editing, and the
// protocols of buttons, check boxes, radio buttons and lists.

#include "widget_fixture.h"

namespace xol::tui::testing {
namespace {

// Each test builds a window from Xol face expressions with the fixture's window, which makes a
// widget for every face and stores its handle in the face's state. It then either renders the
// window into state.screen and reads rows back as text and attribute letters, or calls a widget's
// handler directly with an EventRecord and reads facets back through text_of. Events reaching Xol
// are seen in the log block, which the fixture's awake fills with each event's type and, when it
// is an integer, its picked value. Colours are compared as palette indexes or true-colour words.
constexpr ColorWord palette_color(std::uint32_t index)
{
    return make_color(color_kind::palette, index);
}

TEST_F(WidgetTest, ButtonFieldHintAndPassword)
{
    WidgetId const win = window("20x4", R"(
        face [type: 'button size: 6x1 text: " OK " flags: 'focusable]
        face [type: 'field offset: 0x1 size: 10x1 text: "abc"]
        face [type: 'field offset: 0x2 size: 10x1 options: [hint "Name"]]
        face [type: 'field offset: 0x3 size: 10x1 text: "pw" flags: [password]]
    )");
    render(win, 20, 4);
    // In these expectations, rows are joined by "|" and columns outside every widget read as ".".
    EXPECT_EQ(screen_text(state.screen),
        " OK   ..............|abc       ..........|Name      ..........|"
        "pw        ..........|");
    EXPECT_EQ(attribute_row(state.screen, 0), "rrrr................") << "the focused button in reverse";
    EXPECT_EQ(attribute_row(state.screen, 2), "dddd................") << "the hint dimmed";
    EXPECT_EQ(attribute_row(state.screen, 3), "**..................") << "written as stars";
    // render resets the caret to -1, and only a focused field moves it; here the focus is on the
    // button.
    EXPECT_EQ(state.caret_column, -1) << "no field has the focus";
}

TEST_F(WidgetTest, LabelsProgressAndTextList)
{
    WidgetId const win = window("16x8", R"(
        face [type: 'check size: 8x1 text: "on" data: true]
        face [type: 'radio offset: 0x1 size: 8x1 text: "no"]
        face [type: 'progress offset: 0x2 size: 12x1 data: 0.25]
        face [type: 'progress offset: 0x3 size: 12x1]
        tl: face [type: 'text-list offset: 0x4 size: 6x3 data: ["a" "b" "c" "d"] selected: 2 flags: 'focusable]
    )");
    render(win, 16, 8);
    EXPECT_EQ(row_text(state.screen, 0), "🞕 on    ........");
    EXPECT_EQ(row_text(state.screen, 1), "○ no    ........");
    // The 12 columns less the two brackets leave 10 for the bar, and 0.25 of 10 is 2.5, drawn as
    // three '#'.
    EXPECT_EQ(row_text(state.screen, 2), "[###       ]....") << "a quarter of ten, rounded up";
    EXPECT_EQ(row_text(state.screen, 3), "[          ]....") << "no data: an empty bar";
    // The 6x3 list covers rows 4 to 6 and shows "a" to "c"; "d" falls below and is not drawn.
    EXPECT_EQ(row_text(state.screen, 4), "a     ..........");
    EXPECT_EQ(row_text(state.screen, 5), "b     ..........");
    // selected is 1-based, so 2 marks "b" on the list's second row.
    EXPECT_EQ(attribute_row(state.screen, 5), "r...............") << "the selected item, the list focused";
    EXPECT_EQ(row_text(state.screen, 6), "c     ..........") << "the rest is cut";

    // After move_focus the list no longer holds the focus, so the second render must drop the
    // highlight.
    move_focus(win);
    render(win, 16, 8);
    EXPECT_EQ(attribute_row(state.screen, 5), "................") << "nothing highlighted without the focus";
}

TEST_F(WidgetTest, GroupBoxesAlignmentAndClipping)
{
    WidgetId const win = window("24x6", R"(
        face [type: 'group-box size: 8x3 text: "T" options: [border-corners: round border-color: 255.0.0]]
        face [type: 'group-box offset: 8x0 size: 4x3]
        face [type: 'text offset: 12x0 size: 6x3 text: "hi"
            para: make object! [align: 'center v-align: 'middle wrap?: false]]
        face [type: 'panel offset: 18x3 size: 4x2 color: 0.0.255 pane: reduce [
            face [type: 'text offset: 2x1 size: 6x1 text: "abcdef"]
        ]]
    )");
    render(win, 24, 6);
    // The text face spans columns 12 to 17; centring "hi" in 6 columns puts it at 12 + (6 - 2) / 2
    // = 14, and middle alignment in 3 rows puts it on row 1.
    EXPECT_EQ(row_text(state.screen, 0), "╭T─────╮┌──┐      ......");
    EXPECT_EQ(row_text(state.screen, 1), "│      ││  │  hi  ......");
    EXPECT_EQ(row_text(state.screen, 2), "╰──────╯└──┘      ......");
    // The corner takes the border-color 255.0.0, which becomes palette index 196.
    EXPECT_EQ(state.screen.at(0, 0).foreground, palette_color(196));
    EXPECT_EQ(state.screen.at(1, 0).foreground, 0u) << "the title in the font colour";
    EXPECT_EQ(state.screen.at(8, 0).foreground, 0u);
    // The panel covers columns 18 to 21 and rows 3 to 4; its child at offset 2x1 starts at column
    // 20, row 4, so only two of "abcdef" fit.
    EXPECT_EQ(row_text(state.screen, 4), "..................  ab..") << "clipped to the panel";
    EXPECT_EQ(state.screen.at(18, 3).background, palette_color(21));
}

TEST_F(WidgetTest, ImageCellsInPaletteAndTrueColour)
{
    run("pic: make image! reduce [2x2 255.0.0]");
    // The same red becomes palette 196 at colour level 2 and the true-colour word 0xFF0000 at
    // level 4.
    for (std::int32_t level : { 2, 4 }) {
        state.color_level = level;
        WidgetId const win = window("4x1", "face [type: 'base size: 2x1 image: pic]");
        render(win, 4, 1);
        // Each cell of the 2x1 face holds two pixels of the 2x2 image, one in its background and
        // one in the half block's foreground.
        EXPECT_EQ(row_text(state.screen, 0), "▄▄..");
        ColorWord const red = level == 4 ? make_color(color_kind::true_color, 0xFF0000) : palette_color(196);
        EXPECT_EQ(state.screen.at(0, 0).background, red);
        EXPECT_EQ(state.screen.at(1, 0).foreground, red);
        // Destroying the window makes the next round start with a fresh window bound to win.
        destroy_widget(win);
    }
}

// Keys typed into a focused field 10 wide: the text, the caret's index and its column after each.
TEST_F(WidgetTest, FieldEditingTable)
{
    WidgetId const win = window("12x1", "f: face [type: 'field size: 10x1 text: copy \"\" flags: 'focusable]");
    WidgetId const field = widget_named("f");
    ASSERT_NE(field, no_widget);
    (void)win;
    // Every code point is sent as its own key event, with the code in the record's last field.
    auto const type = [field](std::u32string const& keys) {
        for (char32_t key : keys) field_handler(field, event_type::key, EventRecord { field, 0, 0, std::int32_t(key) });
    };
    auto const key = [field](std::int32_t code) {
        field_handler(field, event_type::key, EventRecord { field, 0, 0, code });
    };
    // caret_index counts characters and caret_column counts display columns; the two differ once
    // wide characters are typed.
    auto const check = [&](std::string const& text, std::int32_t index, std::int32_t column, char const* step) {
        EXPECT_EQ(text_of("f/text"), text) << step;
        EXPECT_EQ(find_widget(field)->edit.caret_index, index) << step;
        EXPECT_EQ(find_widget(field)->edit.caret_column, column) << step;
    };
    type(U"abc");
    check("abc", 3, 3, "typed");
    key(key::left);
    key(key::left);
    check("abc", 1, 1, "left twice");
    type(U"X");
    check("aXbc", 2, 2, "inserted at the caret");
    key(key::backspace);
    check("abc", 1, 1, "backspace");
    // Whatever moves these three keys make, the check expects the caret to stop at 3, the end of
    // the text.
    key(6);
    key(key::right);
    key(key::right);
    check("abc", 3, 3, "right stops at the end");
    key(2);
    check("abc", 2, 2, "ctrl-B");
    key(10);
    key(key::tab);
    check("abc", 2, 2, "line feed and tab change nothing");

    run("clear f/text");
    type(U"0123456789");
    // Ten narrow characters take exactly the ten columns, so any further character would need an
    // eleventh.
    check("0123456789", 10, 10, "ten narrow characters fit");
    type(U"x");
    check("0123456789", 10, 10, "the eleventh is refused");

    run("f/text: copy \"\"");
    type(U"漢字漢字漢");
    // Each wide character takes two columns, so five of them give index 5 and column 10.
    check("漢字漢字漢", 5, 10, "five wide ones fill it");
    type(U"a");
    check("漢字漢字漢", 5, 10, "nothing more fits");

    run("f/text: copy \"abcdefg\"");
    // The field measures the script's new text on the next key, putting the caret at 7; the two
    // lefts then bring it to 5.
    key(key::left); // the new text is measured: the caret goes to its end first
    key(key::left);
    check("abcdefg", 5, 5, "caret at 5");
    run("f/text: \"ab\"");
    key(key::backspace);
    // The caret is at 5, but "ab" has only two characters, so the field measures again and
    // backspace removes "b".
    check("a", 1, 1, "a text set by a script is measured again");
    run("f/text: copy \"abcdefg\"");
    key(key::left);
    key(key::left);
    run("clear f/text");
    key(key::backspace);
    // Clearing leaves a length of 0 with the caret still at 5; backspace must keep both at 0.
    check("", 0, 0, "cleared under the caret: nothing written out of bounds");

    run("f/text: \"abc\"");
    // x 1.5 falls in column 1, so the caret goes to index 1, just before "b".
    field_handler(field, event_type::click, EventRecord { field, 1.5f, 0, 0 });
    check("abc", 1, 1, "a click puts the caret before the character under it");
    // Rendering places the screen caret at the field's caret; the field sits at 0x0, so that is
    // column 1, row 0.
    render(win, 12, 1);
    EXPECT_EQ(state.caret_column, 1);
    EXPECT_EQ(state.caret_row, 0);
}

TEST_F(WidgetTest, ButtonsClickOnSpaceAndChecksCycle)
{
    window("12x2", R"(
        b: face [type: 'button size: 4x1 text: "go"]
        c: face [type: 'check offset: 0x1 size: 8x1 text: "x"]
    )");
    WidgetId const button = widget_named("b");
    WidgetId const check = widget_named("c");
    // Carriage return (13) is left unhandled and only Space clicks, which logs one entry as type,
    // space and picked.
    EXPECT_FALSE(find_widget(button)->handler(button, event_type::key, EventRecord { button, 0, 0, 13 }));
    EXPECT_TRUE(find_widget(button)->handler(button, event_type::key, EventRecord { button, 0, 0, ' ' }));
    EXPECT_EQ(text_of("log"), "click 0") << "only Space clicks";

    run("clear log");
    // Starting from none, the first click makes the check true and each later click flips it.
    char const* cycle[] = { "true", "false", "true" };
    for (char const* expected : cycle) {
        find_widget(check)->handler(check, event_type::click, EventRecord { check });
        EXPECT_EQ(text_of("c/data"), expected);
    }
    run("c/data: 3");
    find_widget(check)->handler(check, event_type::key, EventRecord { check, 0, 0, ' ' });
    EXPECT_EQ(text_of("c/data"), "false") << "anything else becomes false";
    EXPECT_EQ(text_of("log"), "change 0 change 0 change 0 change 0");
    // The label is rebuilt from data, so false shows the empty box.
    EXPECT_EQ(string::to_utf8(find_widget(check)->label), "☐ x");
}

TEST_F(WidgetTest, RadiosClearOnlyTheirOwnPane)
{
    window("20x3", R"(
        r1: face [type: 'radio size: 6x1 text: "a" data: true]
        r2: face [type: 'radio offset: 0x1 size: 6x1 text: "b"]
        face [type: 'panel offset: 8x0 size: 8x2 pane: reduce [
            r3: face [type: 'radio size: 6x1 text: "c" data: true]
        ]]
    )");
    WidgetId const second = widget_named("r2");
    find_widget(second)->handler(second, event_type::click, EventRecord { second });
    // Clicking r2 sets it and clears r1 in the same pane, while r3 in the panel's pane keeps true.
    EXPECT_EQ(text_of("reduce [r1/data r2/data r3/data]"), "false true true");
    EXPECT_EQ(string::to_utf8(find_widget(widget_named("r1"))->label), "○ a");
    EXPECT_EQ(string::to_utf8(find_widget(second)->label), "◉ b");
}

TEST_F(WidgetTest, TextListKeysAndClicksSelectThenChange)
{
    window("10x3", R"(tl: face [type: 'text-list size: 6x2 data: ["a" "b" "c"] selected: 1 flags: 'focusable])");
    WidgetId const list = widget_named("tl");
    auto const key = [list](std::int32_t code) {
        find_widget(list)->handler(list, event_type::key, EventRecord { list, 0, 0, code });
    };
    run("clear log");
    key(key::down);
    // Down from item 1 selects item 2 and sends select, then change, both picking 2.
    EXPECT_EQ(text_of("log"), "select 2 change 2");
    key(key::down);
    // Only two rows are shown, so selecting item 3 moves scroll_top from 0 to 1.
    EXPECT_EQ(find_widget(list)->scroll_top, 1) << "the selection moved below the shown rows";
    run("clear log");
    key(key::down);
    EXPECT_EQ(text_of("log"), "") << "down on the last item does nothing";
    EXPECT_EQ(text_of("tl/selected"), "3");

    // awake now answers 'done to select, which the list treats as handled.
    run("system/view/awake: func [e] [append log form e/type if e/type = 'select ['done]]");
    run("clear log");
    // With scroll_top 1, a click on row 0 picks item 1 + 1 = 2.
    find_widget(list)->handler(list, event_type::click, EventRecord { list, 1, 0, 0 });
    EXPECT_EQ(text_of("log"), "select") << "a handled select sends no change";
    EXPECT_EQ(text_of("tl/selected"), "2");
}

TEST_F(WidgetTest, UpdatesApplyTheChangedFacetsAndSkipFacesWithoutWidgets)
{
    WidgetId const win = window("20x4", R"(p: face [type: 'field offset: 1x1 size: 6x1 text: "ab"])");
    WidgetId const field = widget_named("p");
    run(R"(p/offset: 3x2 p/size: 8x1 p/visible?: false p/flags: [password all-over]
        p/state/2: 2 + 4 + 512 + 2048)");
    run("_update-view p");
    Widget const* widget = find_widget(field);
    EXPECT_EQ(widget->left, 3);
    EXPECT_EQ(widget->top, 2);
    // right is left plus width: 3 + 8 = 11.
    EXPECT_EQ(widget->right, 11);
    EXPECT_TRUE(widget->flags & widget_flag::hidden);
    EXPECT_TRUE(widget->flags & widget_flag::password);
    EXPECT_TRUE(widget->flags & widget_flag::all_over);
    EXPECT_EQ(text_of("p/state/2"), "0") << "the bits are cleared";
    EXPECT_EQ(text_of("type? p/offset"), "point2D");

    // show never ran for q, so no widget exists and its state bits stay as given.
    run("q: face [type: 'text state: reduce [none 4 none false]]");
    run("_update-view q");
    EXPECT_EQ(text_of("q/state/2"), "4") << "a face without a widget is left alone";
    EXPECT_EQ(text_of("select try [_update-view reduce [p 1]] 'id"), "invalid-type")
        << "a block with a non-object is refused";
    (void)win;
}

TEST_F(WidgetTest, DestroyingAViewEndsLoopsOnlyForWindows)
{
    WidgetId const win = window("20x4", R"(inner: face [type: 'base size: 2x1])");
    // kept holds the handle that show stored in state/1; destroying the view sets state to none.
    run("kept: inner/state/1");
    // At depth 2, destroying a non-window face leaves it unchanged, while destroying the window
    // lowers it to 1; it is reset to 0 at the end.
    state.loop_depth = 2;
    run("_destroy-view inner false");
    EXPECT_EQ(state.loop_depth, 2) << "a panel's child leaves the loop running";
    EXPECT_EQ(text_of("inner/state"), "none");
    // Each native call given the stale handle must leave the window and its widget in place.
    run("_show-window kept _redraw inner _refresh-window kept");
    EXPECT_NE(find_widget(win), nullptr) << "a stale handle changes nothing";
    run("_destroy-view win false");
    EXPECT_EQ(state.loop_depth, 1) << "closing the window ends the innermost loop";
    EXPECT_EQ(find_widget(win), nullptr);
    state.loop_depth = 0;
}

TEST_F(WidgetTest, UnknownFlagWordsAndBadRatesAreRefused)
{
    // sparkle is not a flag word, so make_view raises invalid_arg.
    run("bad: face [flags: [focusable sparkle]]");
    EXPECT_EQ(raised_by([] { make_view(global("bad"), no_widget); }), err::script::invalid_arg);
    // A zero, negative, zero-time or string rate is refused as invalid_facet_type.
    for (char const* rate : { "0", "-1", "0:00", "\"fast\"" }) {
        run(std::string("slow: face [type: 'window rate: ") + rate + "]");
        EXPECT_EQ(raised_by([] { make_view(global("slow"), no_widget); }), err::script::invalid_facet_type) << rate;
    }
}

}
}
