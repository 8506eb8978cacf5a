// The style runs of rich text on a row of cells: ranges of characters become the display columns they take,
// cut at the row's end; attributes add up, colours replace; font names and sizes change nothing; any other
// value fails at its position.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../runtime/runtime_fixture.h"
#include "datatypes/string.h"
#include "interpreter/lexer/lexer.h"
#include "runtime/roots.h"
#include "view/terminal/colors.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/face_access.h"

namespace xol::tui {
namespace {

using draw::Delivery;

Cell styles_of(std::string_view text)
{
    Rooted source(string::from_utf8(text));
    return lexer::load_all(*source);
}

std::u32string text_of(std::string_view utf8)
{
    Rooted source(string::from_utf8(utf8));
    return code_points_of(*source);
}

// A cell a character: its attributes as a hex digit (bold 1, italic 2, underline 4, strike 8), "." for none.
std::string attributes(std::vector<ScreenCell> const& row)
{
    std::string text;
    for (ScreenCell const& cell : row) {
        std::uint32_t const bits = ((cell.attributes & attribute::bold) ? 1 : 0)
            | ((cell.attributes & attribute::italic) ? 2 : 0) | ((cell.attributes & attribute::underline) ? 4 : 0)
            | ((cell.attributes & attribute::strike) ? 8 : 0);
        text += bits == 0 ? '.' : "0123456789abcdef"[bits];
    }
    return text;
}

// A cell a character: "r", "g" or "b" for the palette's red, green and blue, "." for the default.
std::string colors(std::vector<ScreenCell> const& row, bool background)
{
    std::string text;
    for (ScreenCell const& cell : row) {
        ColorWord const color = background ? cell.background : cell.foreground;
        text += color == make_color(color_kind::palette, 196) ? 'r'
            : color == make_color(color_kind::palette, 46)    ? 'g'
            : color == make_color(color_kind::palette, 21)    ? 'b'
            : color == 0                                      ? '.'
                                                              : '?';
    }
    return text;
}

struct TextStyles : RuntimeTest {
    std::vector<ScreenCell> row;
    bool apply(std::string_view text, std::size_t columns, std::string_view styles, Delivery delivery)
    {
        row.assign(columns, ScreenCell {});
        Rooted block(styles_of(styles));
        return draw::text_styles(row, *block, text_of(text), delivery);
    }
};

TEST_F(TextStyles, RangesAttributesAndTheRowsEnd)
{
    struct Case {
        char const* text;
        std::size_t columns;
        char const* styles;
        char const* expected;
    };
    Case const cases[] = {
        { "abcdef", 6, "2x3 bold", ".111.." },
        { "a漢b字c", 7, "2x2 italic", ".222..." }, // a wide character takes both its columns
        { "a漢b字c", 7, "4x1 underline 0.0.0 'wavy", "....44." },
        { "a漢b字c", 7, "1x5 strike", "8888888" },
        { "abcdef", 4, "3x10 strike", "..88" }, // cut at the row's end
        { "abc", 6, "2x10 bold", ".11..." }, // and at the text's
        { "abc", 5, "9x2 bold", "....." },
        { "abc", 3, "0x2 bold", "11." }, // a start before the first character starts there
        { "abc", 3, "2x-1 bold", "..." },
        { "abcdef", 6, "1x2 bold 2x2 italic", "132..." }, // attributes of ranges add up
        { "abc", 3, "1x3 \"Serif\" 12 1.5 bold", "111" }, // a font's name and size change nothing
        { "abc", 3, "1x3 border 1.2.3 'dotted underline", "444" },
        { "abc", 3, "bold", "..." }, // no range yet
        { "", 2, "1x1 bold", ".." },
    };
    for (Case const& c : cases) {
        EXPECT_TRUE(apply(c.text, c.columns, c.styles, Delivery::raise)) << c.styles;
        EXPECT_EQ(attributes(row), c.expected) << c.text << " / " << c.styles;
    }
}

TEST_F(TextStyles, ColoursAndBackdrop)
{
    struct Case {
        char const* styles;
        char const* foreground;
        char const* background;
    };
    Case const cases[] = {
        { "2x2 255.0.0", ".rr.", "...." },
        { "1x1 backdrop 0.0.255", "....", "b..." },
        { "1x4 0.255.0 2x1 255.0.0", "grgg", "...." }, // a later colour replaces an earlier one
        { "1x2 255.0.0.255", "....", "...." }, // wholly transparent: the default
        { "3x9 backdrop 0.255.0 bold", "....", "..gg" },
    };
    for (Case const& c : cases) {
        EXPECT_TRUE(apply("abcd", 4, c.styles, Delivery::raise)) << c.styles;
        EXPECT_EQ(colors(row, false), c.foreground) << c.styles;
        EXPECT_EQ(colors(row, true), c.background) << c.styles;
    }
}

TEST_F(TextStyles, OtherValuesAreInvalidAtTheirPosition)
{
    struct Case {
        char const* styles;
        std::uint32_t index; // 0-based, in the styles block
    };
    Case const cases[] = {
        { "1x2 frobnicate", 1 },
        { "1x2 bold none", 2 }, // a word, not evaluated
        { "1x2 #issue", 1 },
        { "1x2 [bold]", 1 },
        { "1x2 bold 'italic", 2 },
        { "1x2 (1, 2)", 1 },
        { "backdrop", 1 }, // the colour missing: the tail
        { "1x2 backdrop \"x\"", 2 },
    };
    for (Case const& c : cases) {
        std::optional<ErrorId> const raised = raised_by([&] { apply("abcd", 4, c.styles, Delivery::raise); });
        ASSERT_TRUE(raised) << c.styles;
        EXPECT_EQ(*raised, err::script::draw_invalid) << c.styles;
        Cell const& at = errors::harness::last_raised().arguments[0];
        EXPECT_EQ(cell::type_of(at), type_ids::block) << c.styles;
        EXPECT_EQ(at.word1, c.index) << c.styles;
    }
    // Quietly: the cells styled before the failure keep their styles, nothing is raised.
    EXPECT_FALSE(apply("abcd", 4, "1x2 bold frobnicate 3x2 italic", Delivery::quietly));
    EXPECT_EQ(attributes(row), "11..");
}

TEST_F(TextStyles, RichTextCellsAreOneACharacter)
{
    StyledCells cells;
    Rooted styles(styles_of("2x2 bold 1x1 255.0.0"));
    ColorWord const green = make_color(color_kind::palette, 46);
    EXPECT_TRUE(draw::rich_text_cells(cells, text_of("a漢\nb"), green, *styles, Delivery::raise));
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[1].code_point, U'漢');
    EXPECT_EQ(cells[2].code_point, U'\n');
    EXPECT_EQ(attributes(cells), ".11.");
    EXPECT_EQ(cells[0].foreground, make_color(color_kind::palette, 196));
    EXPECT_EQ(cells[3].foreground, green);
    EXPECT_EQ(cells[1].attributes & attribute::continuation, 0u);
    // A mark of no width takes the styles of the character it sits on.
    Rooted marked(styles_of("1x1 italic"));
    EXPECT_TRUE(draw::rich_text_cells(cells, text_of("e\u0301x"), 0, *marked, Delivery::raise));
    EXPECT_EQ(attributes(cells), "22.");
}

}
}
