// Colours, text runs into cells and the placement of text: the tables of what the screen holds afterwards.

#include <gtest/gtest.h>

#include "datatypes/tuple.h"
#include "screen_fixture.h"
#include "view/terminal/colors.h"
#include "view/terminal/text_drawing.h"

namespace xol::tui {
namespace {

// Shorthand for a 256-colour palette entry.
constexpr ColorWord palette_color(std::uint32_t index)
{
    return make_color(color_kind::palette, index);
}

// Packs red into the low byte, green into the next and blue into the third. For example, rgb(255,
// 128, 0) is 0x0080FF. The top byte stays free; the transparent case sets it to 0xFF.
constexpr std::uint32_t rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red | green << 8 | blue << 16;
}

TEST(TerminalColors, TuplesGoToTheNearestPaletteEntry)
{
    struct Case {
        std::uint32_t rgb;
        ColorWord expected;
    };
    // Each colour maps to the nearest palette entry. Pure black and pure white land on 16 and 231,
    // and a set top byte gives 0, the terminal's default colour.
    Case const cases[] = {
        { rgb(255, 0, 0), palette_color(196) },
        { rgb(128, 128, 128), palette_color(244) }, // the grey ramp is closer than the cube
        { rgb(0, 0, 0), palette_color(16) }, { rgb(255, 255, 255), palette_color(231) },
        { rgb(255, 128, 0), palette_color(208) }, { rgb(0, 0, 255), palette_color(21) },
        { rgb(8, 8, 8), palette_color(232) }, // the ramp's darkest step, equal to it
        { rgb(100, 100, 100), palette_color(241) },
        { 0xFF000000 | rgb(255, 0, 0), 0 }, // fully transparent: the terminal's default
    };
    // std::hex prints the packed value in hex when a case fails.
    for (Case const& c : cases) EXPECT_EQ(color_from_tuple(c.rgb), c.expected) << std::hex << c.rgb;
    // Checks the palette table itself. Entry 196 is full red, entry 244 has green 128, and entry 9
    // is pure red.
    EXPECT_EQ(palette[196].red, 255);
    EXPECT_EQ(palette[244].green, 128);
    EXPECT_EQ(palette[9].red, 255);
    EXPECT_EQ(palette[9].green, 0);
}

TEST(TerminalColors, TupleBytesAndParameters)
{
    std::uint8_t const three[] = { 1, 2, 3 };
    std::uint8_t const four[] = { 1, 2, 3, 4 };
    // Tuple bytes are packed first byte lowest: {1, 2, 3} gives 0x030201. A fourth byte goes into
    // the top byte, where rgb() above keeps transparency.
    EXPECT_EQ(tuple_rgb(tuple::make(three, 3)), 0x030201u);
    EXPECT_EQ(tuple_rgb(tuple::make(four, 4)), 0x04030201u);

    struct Case {
        ColorWord color;
        bool foreground;
        char const* expected;
    };
    // Colour word 0 gives the default parameters 39 and 49. Basic 1 gives 31/41, and basic 16/17
    // give the bright 96/107. Basic 8 and 9 give the values shown in the table. A true colour is
    // read with red in the high byte, so 0x0A141E gives 10;20;30. An unknown kind (3) gives "0".
    Case const cases[] = {
        { 0, true, "39" },
        { 0, false, "49" },
        { make_color(color_kind::basic, 1), true, "31" },
        { make_color(color_kind::basic, 1), false, "41" },
        { make_color(color_kind::basic, 8), true, "0" },
        { make_color(color_kind::basic, 9), false, "49" },
        { make_color(color_kind::basic, 16), true, "96" },
        { make_color(color_kind::basic, 17), false, "107" },
        { palette_color(208), true, "38;5;208" },
        { make_color(color_kind::true_color, 0x0A141E), false, "48;2;10;20;30" },
        { make_color(3, 5), true, "0" },
    };
    for (Case const& c : cases) {
        std::string out;
        append_color_parameters(out, c.color, c.foreground);
        EXPECT_EQ(out, c.expected) << std::hex << c.color;
    }
}

// Draws the text once into a fresh buffer, 6 by 3 unless other sizes are given. Every cell the
// text does not touch stays empty and reads as '.'.
struct Drawn {
    ScreenBuffer screen;
    Drawn(std::u32string_view text, std::int32_t x, std::int32_t y, Rect clip, TextStyle style, std::int32_t width = 6,
        std::int32_t height = 3)
    {
        screen.resize(width, height);
        draw_text(screen, text, x, y, clip, style);
    }
};

// A style whose escapes attribute makes draw_text interpret embedded SGR sequences instead of
// drawing them.
constexpr TextStyle escapes { .attributes = attribute::escapes };

// Embedded SGR sequences: attributes and colours change, the sequence's characters are not drawn.
TEST(TerminalText, EmbeddedSequences)
{
    struct Case {
        char const* name;
        std::u32string_view text;
        std::string expected_text;
        std::uint32_t attributes[3];
        ColorWord foregrounds[3];
        ColorWord backgrounds[3];
    };
    ColorWord const basic_bright_cyan = make_color(color_kind::basic, 16);
    // Arrays left short or empty are filled with zeros, meaning no attributes and default colours,
    // for the cells they do not list.
    Case const cases[] = {
        { "bold around one letter", U"a\x1B[1mb\x1B[0mc", "abc...", { 0, attribute::bold, 0 }, {}, {} },
        { "a palette foreground", U"\x1B[38;5;208mX", "X.....", {}, { palette_color(208) }, {} },
        { "a palette background", U"\x1B[48;5;21mX", "X.....", {}, {}, { palette_color(21) } },
        { "a bright foreground", U"\x1B[96mX", "X.....", {}, { basic_bright_cyan }, {} },
        { "a triple applies each number", U"\x1B[1;4;7mX", "X.....",
            { attribute::bold | attribute::underline | attribute::reverse }, {}, {} },
        { "a fourth number starts a new group", U"\x1B[1;2;3;4mX", "X.....",
            { attribute::bold | attribute::dim | attribute::italic | attribute::underline }, {}, {} },
        { "21 to 29 turn attributes off", U"\x1B[1;3mA\x1B[23mB", "AB....",
            { attribute::bold | attribute::italic, attribute::bold }, {}, {} },
        { "a 30-digit number changes nothing", U"\x1B[123456789012345678901234567890mX\x1B[1mY", "XY....",
            { 0, attribute::bold }, {}, {} },
        { "a palette index past 255 is ignored", U"\x1B[38;5;99999999999999mX", "X.....", {}, {}, {} },
        { "cursor sequences are read and ignored", U"\x1B[2J\x1B[10;20HX", "X.....", {}, {}, {} },
        { "an unknown final ends the sequence", U"\x1B[5xY", "Y.....", {}, {}, {} },
        { "a character that cannot end one is drawn", U"\x1B[1 Y", " Y....", {}, {}, {} },
        { "an unfinished sequence at the end", U"ab\x1B[1", "ab....", {}, {}, {} },
    };
    // Every case is drawn at 0,0 with the whole screen as its clip. Only the first three cells are
    // checked, and empty cells are skipped.
    for (Case const& c : cases) {
        Drawn const drawn(c.text, 0, 0, { 0, 0, 6, 3 }, escapes);
        EXPECT_EQ(row_text(drawn.screen, 0), c.expected_text) << c.name;
        for (int i = 0; i < 3; ++i) {
            ScreenCell const& cell = drawn.screen.at(i, 0);
            if (cell.code_point == 0) continue;
            EXPECT_EQ(cell.attributes, c.attributes[i]) << c.name << " cell " << i;
            EXPECT_EQ(cell.foreground, c.foregrounds[i]) << c.name << " cell " << i;
            EXPECT_EQ(cell.background, c.backgrounds[i]) << c.name << " cell " << i;
        }
    }
    // Without the flag an escape is a control character like any other.
    Drawn const plain(U"\x1B[1mX", 0, 0, { 0, 0, 6, 3 }, TextStyle {});
    // The ESC becomes U+FFFD and the rest is drawn as text. That fills five of the six cells:
    // "?[1mX" followed by one '.'.
    EXPECT_EQ(row_text(plain.screen, 0), "\xEF\xBF\xBD[1mX.");
}

TEST(TerminalText, RunsWrapClipAndSkip)
{
    struct Case {
        char const* name;
        std::u32string_view text;
        std::int32_t x;
        std::int32_t y;
        Rect clip;
        bool wrap;
        std::string expected;
    };
    // A line feed returns to the starting x (2 in the first case), not to the clip's left edge.
    // Rows above the clip are still counted, so later rows land at their proper y. A wide
    // character that would be cut by either edge is left out. With wrap, it moves whole to the
    // next row at x. Tab, U+0085 and DEL show as U+FFFD, and so does a carriage return that is not
    // followed by a line feed. Combining marks take no cell and are not stored.
    Case const cases[] = {
        { "line feeds go back to x", U"a\nbc", 2, 0, { 0, 0, 6, 3 }, false, "..a...|..bc..|......|" },
        { "wrapping at the clip's right", U"abcdefg", 0, 0, { 0, 0, 4, 3 }, true, "abcd..|efg...|......|" },
        { "cut at the clip's right", U"abcdef\ngh", 0, 0, { 0, 0, 4, 3 }, false, "abcd..|gh....|......|" },
        { "rows above the clip are walked", U"ab\ncd\nef", 0, 0, { 0, 1, 6, 3 }, false, "......|cd....|ef....|" },
        { "wrapped rows above the clip", U"abcdefgh", 0, 0, { 0, 1, 4, 3 }, true, "......|efgh..|......|" },
        { "rows below the clip are not drawn", U"a\nb\nc\nd", 0, 0, { 0, 0, 6, 2 }, false, "a.....|b.....|......|" },
        { "left of the clip", U"abcdef", -2, 1, { 0, 0, 6, 3 }, false, "......|cdef..|......|" },
        { "a wide character at the left edge", U"\u4E2Dz", 2, 0, { 2, 0, 6, 3 }, false, "..\u4E2D_z.|......|......|" },
        { "a wide character across the left edge", U"\u4E2Dz", 1, 0, { 2, 0, 6, 3 }, false, "...z..|......|......|" },
        { "a wide character across the right edge", U"abc\u4E2D", 1, 0, { 0, 0, 5, 3 }, false,
            ".abc..|......|......|" },
        { "a wide character wraps whole", U"abc\u4E2D", 1, 0, { 0, 0, 5, 3 }, true, ".abc..|.\u4E2D_...|......|" },
        { "too wide for the clip anywhere", U"\u4E2Da", 0, 0, { 0, 0, 1, 3 }, true, "a.....|......|......|" },
        { "controls show as U+FFFD", U"a\tb\x85\x7F", 0, 0, { 0, 0, 6, 3 }, false,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD.|......|......|" },
        { "a carriage return before a line feed is dropped", U"a\r\nb\rc", 0, 0, { 0, 0, 6, 3 }, false,
            "a.....|b\xEF\xBF\xBD"
            "c...|......|" },
        { "characters without width take no cell", U"e\u0301x\u20D0!", 0, 0, { 0, 0, 6, 3 }, false,
            "ex!...|......|......|" },
        { "an empty clip draws nothing", U"abc", 0, 0, { 3, 0, 3, 3 }, false, "......|......|......|" },
        { "a clip outside the screen draws nothing", U"abc", 0, 0, { 0, 5, 6, 9 }, false, "......|......|......|" },
    };
    for (Case const& c : cases) {
        // Only the wrap flag is set or cleared here. Without it, text is cut at the clip's right
        // edge.
        TextStyle const style { .paragraph = c.wrap ? paragraph::wrap : 0u };
        Drawn const drawn(c.text, c.x, c.y, c.clip, style);
        EXPECT_EQ(screen_text(drawn.screen), c.expected) << c.name;
    }
}

TEST(TerminalText, CellsKeepTheirStylesAndTheBackgroundStays)
{
    ScreenBuffer screen;
    screen.resize(4, 1);
    // The background is filled first to show that drawing text leaves each cell's background in
    // place.
    screen.fill_rect({ 0, 0, 4, 1 }, palette_color(17));
    TextStyle const style { .attributes = attribute::password | attribute::escapes, .foreground = palette_color(9) };
    draw_text(screen, U"a\u4E2D\x1B[0mb", 0, 0, { 0, 0, 4, 1 }, style);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(screen.at(i, 0).background, palette_color(17)) << i;
        // The field's password bit stays whatever the text's sequences do.
        EXPECT_TRUE(screen.at(i, 0).attributes & attribute::password) << i;
    }
    // The style's foreground colours cell 0. The ESC[0m before 'b' resets the foreground to the
    // default, so the 'b' in cell 3 gets 0. The wide character fills cells 1 and 2, and cell 2 is
    // its continuation.
    EXPECT_EQ(screen.at(0, 0).foreground, palette_color(9));
    EXPECT_EQ(screen.at(3, 0).foreground, 0u);
    EXPECT_TRUE(screen.at(2, 0).attributes & attribute::continuation);

    // draw_cells takes each cell's own colours and attributes and ORs in the style's attributes.
    // Cell 3 therefore ends up bold and underlined. Drawing starts at x 1, so cell 0 stays empty.
    StyledCells cells(3, ScreenCell { 'x' });
    cells[1].code_point = 'y';
    for (std::size_t i = 1; i < 3; ++i) cells[i].foreground = palette_color(1);
    cells[0].background = palette_color(2);
    cells[2].attributes |= attribute::bold;
    ScreenBuffer styled;
    styled.resize(4, 1);
    draw_cells(styled, cells, 1, 0, styled.area(), TextStyle { .attributes = attribute::underline });
    EXPECT_EQ(row_text(styled, 0), ".xyx");
    EXPECT_EQ(styled.at(1, 0).background, palette_color(2));
    EXPECT_EQ(styled.at(2, 0).foreground, palette_color(1));
    EXPECT_EQ(styled.at(2, 0).background, 0u);
    EXPECT_EQ(styled.at(3, 0).attributes, attribute::bold | attribute::underline);
}

TEST(TerminalText, AlignmentInABox)
{
    struct Case {
        std::u32string_view text;
        std::uint32_t flags;
        Rect expected;
    };
    Rect const box { 2, 1, 12, 4 }; // 10 wide, 3 high
    // align_text returns the rectangle the text takes: the widest line in cells by the number of
    // lines. Centring puts the 3-wide text at 2 + (10-3)/2 = 5. Right alignment puts it at 12-3 =
    // 9. Middle puts it at 1 + (3-1)/2 = 2, and bottom at 4-1 = 3. Wide characters count as two
    // cells each. Text wider than the box stays at the box's left and runs past its right edge.
    // Text taller than the box keeps its top at 1.
    Case const cases[] = {
        { U"abc", 0, { 2, 1, 5, 2 } },
        { U"abc", paragraph::center, { 5, 1, 8, 2 } },
        { U"abc", paragraph::right, { 9, 1, 12, 2 } },
        { U"abc", paragraph::center | paragraph::right, { 5, 1, 8, 2 } }, // centring wins
        { U"abc", paragraph::middle, { 2, 2, 5, 3 } },
        { U"abc", paragraph::bottom, { 2, 3, 5, 4 } },
        { U"ab\ncde", paragraph::center | paragraph::middle, { 5, 1, 8, 3 } },
        { U"\u4E2D\u4E2D", paragraph::right, { 8, 1, 12, 2 } },
        { U"abcdefghijkl", paragraph::center, { 2, 1, 14, 2 } }, // wider than the box: at its left
        { U"a\nb\nc\nd", paragraph::bottom, { 2, 1, 3, 5 } },
    };
    for (Case const& c : cases) EXPECT_EQ(align_text(c.text, box, c.flags, false), c.expected);
    // With the last argument true, the escape sequence is skipped when measuring. Only "ab"
    // counts, so right alignment gives 12-2 = 10.
    EXPECT_EQ(align_text(U"\x1B[1mab", box, paragraph::right, true), (Rect { 10, 1, 12, 2 }));
    EXPECT_EQ(align_text(U"ab\ncde", {}, 0, false), (Rect { 0, 0, 3, 2 })) << "an empty box: the text's extent";
}

}
}
