// Frames as the exact bytes the terminal receives.

#include <gtest/gtest.h>

#include "view/terminal/frame_output.h"

namespace xol::tui {
namespace {

// Two rows: "Hi" in reverse, a bold "b" beside a dim "d", an empty cell; then a wide character, a password
// cell and two empty cells.
ScreenBuffer fixture()
{
    ScreenBuffer screen;
    screen.resize(5, 2);
    screen.at(0, 0) = { 'H', 0, 0, attribute::reverse };
    screen.at(1, 0) = { 'i', 0, 0, attribute::reverse };
    screen.at(2, 0) = { 'b', 0, 0, attribute::bold };
    screen.at(3, 0) = { 'd', 0, 0, attribute::dim };
    screen.at(0, 1) = { 0x4E2D, 0, 0, 0 };
    screen.at(1, 1) = { 0, 0, 0, attribute::continuation };
    screen.at(2, 1) = { 'x', 0, 0, attribute::password };
    return screen;
}

std::string const fixture_cells = "\x1B[7mHi\x1B[27m\x1B[1mb\x1B[22m\x1B[2md\x1B[22m \x1B[49m\r\n"
                                  "\xE4\xB8\xAD*  ";

TEST(TerminalFrames, ExactBytes)
{
    struct Case {
        char const* name;
        FramePlacement placement;
        std::string expected;
        std::int32_t cursor_row;
    };
    Case const cases[] = {
        { "below the prompt, cursor on the first row", {}, "\r\x1B[0J" + fixture_cells, 1 },
        { "below the prompt, cursor two rows down", { .cursor_row = 2 }, "\r\x1B[2A\x1B[0J" + fixture_cells, 1 },
        { "on the alternate screen", { .alternate_screen = true, .cursor_row = 1 }, "\x1B[H" + fixture_cells, 1 },
        { "with a caret", { .caret = true, .caret_column = 3, .caret_row = 0 },
            "\r\x1B[0J" + fixture_cells + "\r\x1B[1A\x1B[3C", 0 },
        { "a caret on the last row, first column", { .caret = true, .caret_column = 0, .caret_row = 1 },
            "\r\x1B[0J" + fixture_cells + "\r", 1 },
    };
    ScreenBuffer const screen = fixture();
    for (Case const& c : cases) {
        std::string out;
        EXPECT_EQ(compose_frame(out, screen, c.placement), c.cursor_row) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// The SGR sequences between two neighbouring cells: a row of the two, "a" then "b", composed, and the bytes
// between the two letters read (no sequence holds either letter).
TEST(TerminalFrames, Transitions)
{
    struct Case {
        char const* name;
        ScreenCell from;
        ScreenCell to;
        char const* expected;
    };
    ColorWord const red = make_color(color_kind::palette, 196);
    ColorWord const cyan = make_color(color_kind::basic, 16);
    Case const cases[] = {
        { "nothing differs", { 'a' }, { 'b' }, "" },
        { "bold off, dim stays", { 0, 0, 0, attribute::bold | attribute::dim }, { 0, 0, 0, attribute::dim },
            "\x1B[22m\x1B[2m" },
        { "dim off, bold stays", { 0, 0, 0, attribute::bold | attribute::dim }, { 0, 0, 0, attribute::bold },
            "\x1B[22m\x1B[1m" },
        { "bold off, dim on", { 0, 0, 0, attribute::bold }, { 0, 0, 0, attribute::dim }, "\x1B[22m\x1B[2m" },
        { "every attribute on, in order", {},
            { 0, 0, 0,
                attribute::dim | attribute::reverse | attribute::bold | attribute::italic | attribute::strike
                    | attribute::underline | attribute::blink | attribute::conceal },
            "\x1B[2m\x1B[7m\x1B[1m\x1B[3m\x1B[9m\x1B[4m" },
        { "every attribute off, in order",
            { 0, 0, 0,
                attribute::reverse | attribute::bold | attribute::italic | attribute::strike | attribute::underline },
            {}, "\x1B[22m\x1B[27m\x1B[23m\x1B[29m\x1B[24m" },
        { "colours after attributes", { 0, 0, 0, 0 }, { 0, red, cyan, attribute::underline },
            "\x1B[4m\x1B[96m\x1B[48;5;196m" },
        { "back to the defaults", { 0, red, cyan, 0 }, {}, "\x1B[39m\x1B[49m" },
    };
    for (Case const& c : cases) {
        ScreenBuffer screen;
        screen.resize(2, 1);
        screen.at(0, 0) = c.from;
        screen.at(0, 0).code_point = 'a';
        screen.at(1, 0) = c.to;
        screen.at(1, 0).code_point = 'b';
        std::string out;
        compose_frame(out, screen, { .alternate_screen = true });
        std::size_t const a = out.find('a');
        std::size_t const b = out.find('b');
        ASSERT_LT(a, b) << c.name;
        EXPECT_EQ(out.substr(a + 1, b - a - 1), c.expected) << c.name;
    }
}

// The rows stay aligned with the buffer whatever was drawn over half a wide character, and a wide character
// in a password field shows a star in each of its cells.
TEST(TerminalFrames, ColumnsStayAligned)
{
    ScreenBuffer screen;
    screen.resize(5, 1);
    screen.at(0, 0) = { 0x4E2D, 0, 0, attribute::password };
    screen.at(1, 0) = { 0, 0, 0, attribute::password | attribute::continuation };
    screen.at(2, 0) = { 0, 0, 0, attribute::continuation }; // its wide character was drawn over
    screen.at(3, 0) = { 'z', 0, 0, 0 };
    screen.at(4, 0) = { 0x4E2D, 0, 0, 0 }; // no room for its second column
    std::string out;
    compose_frame(out, screen, { .alternate_screen = true });
    EXPECT_EQ(out, "\x1B[H** z ");
}

TEST(TerminalFrames, ErasingTheUi)
{
    std::string one_row;
    append_erase_ui(one_row, 0);
    EXPECT_EQ(one_row, "\r\x1B[0J") << "a one-row UI is erased too";
    std::string three_rows;
    append_erase_ui(three_rows, 2);
    EXPECT_EQ(three_rows, "\r\x1B[2A\x1B[0J");
}

}
}
