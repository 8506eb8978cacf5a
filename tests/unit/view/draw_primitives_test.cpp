// The DRAW primitives in cells: what each shape leaves in the buffer, and that no coordinate, however
// large, negative or not a number, writes outside the face.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screen_fixture.h"
#include "view/terminal/draw_primitives.h"

namespace xol::tui {
namespace {

constexpr std::uint32_t rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red | green << 8 | blue << 16;
}
constexpr ColorWord palette_color(std::uint32_t index)
{
    return make_color(color_kind::palette, index);
}

// A 14x8 buffer with a face of 10x5 at 2x1: the face's cells are its clip.
struct Canvas {
    ScreenBuffer screen;
    DrawContext context;
    // The face Rect is left, top, right, bottom with the right and bottom edges excluded, so { 2,
    // 1, 12, 6 } is 10x5 at 2x1. The context's origin is the face's top-left, so drawing point 0,0
    // lands on cell 2,1.
    Canvas(std::int32_t width = 14, std::int32_t height = 8, Rect face = { 2, 1, 12, 6 })
    {
        screen.resize(width, height);
        context = open_draw_context(screen, no_widget, 0, face.left, face.top, face);
    }
    // The expected strings end each row of 14 cells with '|' and show an untouched cell as '.'.
    std::string text() const { return screen_text(screen); }
};

TEST(DrawPrimitives, BoxWithPenFillAndPenOff)
{
    Canvas canvas;
    // Colours pack red in the low byte, green at bit 8 and blue at bit 16. The tests expect pure
    // red, blue and green to reach the buffer as palette entries 196, 21 and 46.
    draw_fill_pen(canvas.context, rgb(0, 0, 255));
    draw_pen(canvas.context, rgb(255, 0, 0));
    // The corners are normalised, so 0,0 to 9,4 covers cells 2..11 by 1..5, which is exactly the
    // face. The pen colours the border and the fill pen colours the background inside it.
    draw_box(canvas.context, { 9, 4 }, { 0, 0 }); // corners in either order
    EXPECT_EQ(canvas.text(),
        "..............|..┌────────┐..|..│        │..|..│        │..|..│        │..|"
        "..└────────┘..|..............|..............|");
    EXPECT_EQ(canvas.screen.at(2, 1).foreground, palette_color(196));
    EXPECT_EQ(canvas.screen.at(5, 3).background, palette_color(21));

    Canvas fill_only;
    // With the pen off only the fill is drawn, as spaces: 0,0 to 3,3 gives four cells on each of
    // rows 1 to 4.
    draw_pen(fill_only.context, std::nullopt);
    draw_fill_pen(fill_only.context, rgb(0, 255, 0));
    draw_box(fill_only.context, { 0, 0 }, { 3, 3 });
    EXPECT_EQ(fill_only.text(),
        "..............|..    ........|..    ........|..    ........|..    ........|"
        "..............|..............|..............|");
    EXPECT_EQ(fill_only.screen.at(2, 1).background, palette_color(46));
}

TEST(DrawPrimitives, BoxesReachingOutsideTheFaceAreClampedToIt)
{
    Canvas canvas;
    // Only the right edge (x 3, column 5) and the bottom edge (y 2, row 3) lie in the face. They
    // meet in ┘ at 5,3.
    draw_box(canvas.context, { -5, -5 }, { 3, 2 });
    EXPECT_EQ(canvas.text(),
        "..............|.....│........|.....│........|..───┘........|..............|"
        "..............|..............|..............|")
        << "edges that lie outside the face draw nothing, not a corner at the face's edge";
    Canvas wholly_outside;
    draw_box(wholly_outside.context, { 20, 0 }, { 30, 3 });
    draw_box(wholly_outside.context, { -9, -9 }, { -1, -1 });
    EXPECT_EQ(wholly_outside.text(), Canvas().text());
}

TEST(DrawPrimitives, LinesAndTrianglesFollowTheOriginAndTheClip)
{
    Canvas canvas;
    DrawPoint const points[] = { { 0, 0 }, { 3, 3 }, { 20, 3 } };
    // The diagonal steps from 0,0 to 3,3. The horizontal run from 3,3 toward 20,3 fills columns 5
    // to 11 on row 4 and stops at the face's right edge, column 12.
    draw_line(canvas.context, points);
    EXPECT_EQ(canvas.text(),
        "..............|..█...........|...█..........|....█.........|.....███████..|"
        "..............|..............|..............|")
        << "the part past the face's right edge is cut, the rest drawn";

    Canvas filled;
    draw_pen(filled.context, std::nullopt);
    draw_fill_pen(filled.context, rgb(255, 0, 0));
    // The filled rows widen by one cell on each side toward the vertex at 4,2: 1, 3, 5, 3 and 1
    // cells.
    draw_triangle(filled.context, { 0, 0 }, { 4, 2 }, { 0, 4 });
    EXPECT_EQ(filled.text(),
        "..............|.. ...........|..   .........|..     .......|..   .........|"
        ".. ...........|..............|..............|");

    Canvas flat;
    draw_fill_pen(flat.context, rgb(255, 0, 0));
    // All three points share y 2. The filled span runs x 1..6, which is columns 3 to 8 of row 3.
    draw_triangle(flat.context, { 1, 2 }, { 6, 2 }, { 3, 2 }); // every edge flat: no division by zero
    EXPECT_EQ(row_text(flat.screen, 3), "...██████.....");
}

TEST(DrawPrimitives, CirclesAndEllipses)
{
    Canvas canvas(24, 10, { 0, 0, 24, 10 });
    draw_circle(canvas.context, { 10, 5 }, 3);
    // Radius 3 about 10,5 reaches columns 4 and 16 across and rows 2 and 8 down. Column 17 stays
    // empty.
    EXPECT_EQ(canvas.screen.at(16, 5).code_point, 0x2588u) << "horizontal radius 6";
    EXPECT_EQ(canvas.screen.at(4, 5).code_point, 0x2588u);
    EXPECT_EQ(canvas.screen.at(10, 2).code_point, 0x2588u) << "vertical radius 3";
    EXPECT_EQ(canvas.screen.at(10, 8).code_point, 0x2588u);
    EXPECT_EQ(canvas.screen.at(10, 5).code_point, 0u) << "no fill";
    EXPECT_EQ(canvas.screen.at(17, 5).code_point, 0u);
    for (std::int32_t row = 2; row <= 8; ++row) {
        std::string const line = row_text(canvas.screen, row);
        EXPECT_NE(line.find("█"), std::string::npos) << "every row of the outline has cells: " << row;
    }

    Canvas ellipse(12, 6, { 0, 0, 12, 6 });
    draw_fill_pen(ellipse.context, rgb(0, 0, 255));
    // The ellipse is given by its bounding corners 0,0 and 8,4, which puts its centre at 4,2 and
    // its outline at columns 0 and 8 of row 2.
    draw_ellipse(ellipse.context, { 0, 0 }, { 8, 4 });
    EXPECT_EQ(ellipse.screen.at(4, 2).background, palette_color(21)) << "filled inside, centre 4x2";
    EXPECT_EQ(ellipse.screen.at(0, 2).code_point, 0x2588u);
    EXPECT_EQ(ellipse.screen.at(8, 2).code_point, 0x2588u);
}

TEST(DrawPrimitives, TextTakesTheFontColourElseThePen)
{
    Canvas canvas;
    std::u32string const hello = U"hi";
    draw_pen(canvas.context, rgb(255, 0, 0));
    // Point 1,1 lands at column 3 of row 2. With no font colour set, the text takes the pen's red.
    draw_text_at(canvas.context, { 1, 1 }, hello);
    EXPECT_EQ(row_text(canvas.screen, 2), "...hi.........");
    EXPECT_EQ(canvas.screen.at(3, 2).foreground, palette_color(196));
    draw_font(canvas.context, rgb(0, 0, 255));
    // Starting at x 8 (column 10), only "wr" fits before the face's edge at column 12. The font's
    // blue overrides the pen.
    draw_text_at(canvas.context, { 8, 2 }, U"wrapped");
    EXPECT_EQ(row_text(canvas.screen, 3), "..........wr..") << "wraps inside the face";
    EXPECT_EQ(canvas.screen.at(10, 3).foreground, palette_color(21));
}

// Nothing outside the face changes, whatever the numbers, and the work stays bounded by the face.
TEST(DrawPrimitives, NoValueWritesOutsideTheFace)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const huge = 1e300;
    DrawPoint const cases[]
        = { { nan, 0 }, { 0, nan }, { huge, 1 }, { -huge, 1 }, { 2e9, -2e9 }, { -3, -3 }, { 1e7, 1e7 }, { -1e7, 3 } };
    for (DrawPoint const& far : cases) {
        Canvas canvas;
        draw_fill_pen(canvas.context, rgb(255, 0, 0));
        // The line goes out to the far point and back, so both directions of a far segment are
        // exercised.
        DrawPoint const line[] = { far, { 3, 3 }, far };
        draw_line(canvas.context, line);
        draw_box(canvas.context, far, { 4, 4 });
        draw_triangle(canvas.context, far, { 4, 4 }, { 0, 2 });
        // Here far.x is used as a radius, so it can be NaN, huge or negative.
        draw_circle(canvas.context, { 3, 2 }, far.x);
        draw_circle(canvas.context, far, 3);
        draw_ellipse(canvas.context, far, { 5, 3 });
        draw_ellipse(canvas.context, { 0, 0 }, far);
        draw_text_at(canvas.context, far, U"text");
        for (std::int32_t row = 0; row < canvas.screen.height(); ++row)
            for (std::int32_t column = 0; column < canvas.screen.width(); ++column) {
                // These bounds are the face { 2, 1, 12, 6 }: columns 2 to 11 and rows 1 to 5.
                bool const in_face = column >= 2 && column < 12 && row >= 1 && row < 6;
                if (!in_face) {
                    EXPECT_EQ(canvas.screen.at(column, row), ScreenCell {}) << column << "," << row;
                }
            }
    }
}

}
}
