// The DRAW primitives.

#include "view/terminal/draw_primitives.h"

#include <algorithm>
#include <cmath>

#include "view/terminal/text_drawing.h"

namespace xol::tui {

namespace {

constexpr std::uint32_t full_block = 0x2588;
// No screen is this large: a coordinate beyond it is refused rather than converted.
constexpr double farthest = 1 << 24;

// A coordinate as a whole cell, or nothing for NaN and values no screen reaches.
std::optional<std::int64_t> checked(double value)
{
    // The negated test is false for NaN as well as for magnitudes above 2^24, so both are refused;
    // for example, -3.7 gives -3 and 1e30 gives nothing.
    if (!(std::fabs(value) <= farthest)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value));
}

// A point in absolute screen cells: 64 bits hold a checked coordinate plus any origin, and
// narrowing to 32 bits waits for a clip test.
struct CellPoint {
    std::int64_t x;
    std::int64_t y;
};

// The point in screen cells, the origin added.
std::optional<CellPoint> to_screen(DrawContext const& context, DrawPoint point)
{
    std::optional<std::int64_t> const x = checked(point.x);
    std::optional<std::int64_t> const y = checked(point.y);
    // Either coordinate failing drops the whole point; (2.9, -1.2) with origin (10, 5) truncates
    // to (2, -1) and becomes cell (12, 4).
    if (!x || !y) return std::nullopt;
    return CellPoint { *x + context.origin_x, *y + context.origin_y };
}

bool inside(Rect const& clip, std::int64_t x, std::int64_t y)
{
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
}

void plot(DrawContext& context, std::int64_t x, std::int64_t y)
{
    // Testing here lets callers pass any coordinate, and the 32-bit cast below runs only inside
    // the clip, which lies inside the screen.
    if (!inside(context.clip, x, y)) return;
    ScreenCell& cell = context.screen->at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    cell.code_point = full_block;
    cell.foreground = context.pen;
    // Only the glyph, the foreground and this flag change, so a fill's background stays under the
    // block.
    cell.attributes &= ~attribute::continuation;
}

void fill_span(DrawContext& context, std::int64_t y, std::int64_t from, std::int64_t to)
{
    if (y < context.clip.top || y >= context.clip.bottom) return;
    std::int64_t const left = std::max<std::int64_t>(from, context.clip.left);
    // Both ends are inclusive; a span wholly outside the clip leaves left above right and writes
    // nothing.
    std::int64_t const right = std::min<std::int64_t>(to, context.clip.right - 1);
    for (std::int64_t x = left; x <= right; ++x) {
        ScreenCell& cell = context.screen->at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        cell = ScreenCell { ' ', context.fill, cell.foreground, 0 };
    }
}

// Rounds a / b to the nearest integer, halves away from zero; b > 0.
std::int64_t divide_rounded(std::int64_t a, std::int64_t b)
{
    // For example, 5 / 2 gives (10 + 2) / 4 = 3 and -5 / 2 gives -3, so 2.5 and -2.5 round alike.
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// The cells of the line on its major axis, walked only where that axis crosses the clip: each step the
// minor coordinate rounded, as the integer line method places it.
void line_cells(DrawContext& context, CellPoint a, CellPoint b)
{
    std::int64_t const dx = b.x - a.x;
    std::int64_t const dy = b.y - a.y;
    // A zero-length line plots one cell and keeps a zero run out of the division.
    if (dx == 0 && dy == 0) {
        plot(context, a.x, a.y);
        return;
    }
    Rect const& clip = context.clip;
    // The longer axis is walked, with ties going to x, so each step moves at most one cell on the
    // other axis and leaves no gaps.
    if (std::llabs(dx) >= std::llabs(dy)) {
        if (a.x > b.x) std::swap(a, b);
        std::int64_t const run = b.x - a.x;
        std::int64_t const rise = b.y - a.y;
        std::int64_t const from = std::max<std::int64_t>(a.x, clip.left);
        std::int64_t const to = std::min<std::int64_t>(b.x, clip.right - 1);
        // The minor coordinate is measured from a.x, not the clamped start, so clipping never
        // shifts the line: (0,0) to (4,2) plots (0,0), (1,1), (2,1), (3,2), (4,2).
        for (std::int64_t x = from; x <= to; ++x) plot(context, x, a.y + divide_rounded((x - a.x) * rise, run));
    } else {
        if (a.y > b.y) std::swap(a, b);
        std::int64_t const run = b.y - a.y;
        std::int64_t const rise = b.x - a.x;
        std::int64_t const from = std::max<std::int64_t>(a.y, clip.top);
        std::int64_t const to = std::min<std::int64_t>(b.y, clip.bottom - 1);
        for (std::int64_t y = from; y <= to; ++y) plot(context, a.x + divide_rounded((y - a.y) * rise, run), y);
    }
}

// The x of the edge from a to b at row y; an edge with both ends on one row takes its end points' x.
double edge_x(CellPoint a, CellPoint b, std::int64_t y, bool start)
{
    // A flat edge answers its left end for the start side and its right end otherwise, so a flat
    // row fills its full width.
    if (a.y == b.y) return static_cast<double>(start ? std::min(a.x, b.x) : std::max(a.x, b.x));
    // From (0,0) to (4,8), row 2 gives x = 2 * 4 / 8 = 1.
    return static_cast<double>(a.x)
        + static_cast<double>(y - a.y) * static_cast<double>(b.x - a.x) / static_cast<double>(b.y - a.y);
}

// The ellipse around (cx, cy) row by row inside the clip: on each row the outline runs from just past where
// the next row's outline ends to where this row's does, so the outline has no gaps.
void ellipse_cells(DrawContext& context, std::int64_t cx, std::int64_t cy, std::int64_t rx, std::int64_t ry)
{
    // A radius of zero or less draws nothing and keeps ry out of the division in half_width.
    if (rx <= 0 || ry <= 0) return;
    auto const half_width = [rx, ry](double row) {
        double const ratio = row / static_cast<double>(ry);
        // With rx 4 and ry 2, row 0 gives 4, row 1 about 3.46, and row 2 gives 0.
        return ratio >= 1 ? 0.0 : static_cast<double>(rx) * std::sqrt(1 - ratio * ratio);
    };
    std::int64_t const top = std::max<std::int64_t>(cy - ry, context.clip.top);
    std::int64_t const bottom = std::min<std::int64_t>(cy + ry, context.clip.bottom - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        std::int64_t const row = std::llabs(y - cy);
        auto const outer = static_cast<std::int64_t>(std::lround(half_width(static_cast<double>(row))));
        std::int64_t inner = static_cast<std::int64_t>(std::lround(half_width(static_cast<double>(row + 1)))) + 1;
        // Capping inner at outer keeps a side's run from going backwards; with rx 4 and ry 2, row
        // 0 draws one cell at 4 on each side, row 1 draws cells 1 to 3, and row 2 draws the centre
        // alone.
        inner = std::min(inner, outer);
        // The fill comes first on each row because fill_span replaces glyphs with spaces and would
        // erase blocks written before it.
        if (context.fill_on) fill_span(context, y, cx - outer, cx + outer);
        if (!context.pen_on) continue;
        for (std::int64_t side : { -1, 1 }) {
            std::int64_t const from = side < 0 ? cx - outer : cx + inner;
            std::int64_t const to = side < 0 ? cx - inner : cx + outer;
            std::int64_t const left = std::max<std::int64_t>(from, context.clip.left);
            std::int64_t const right = std::min<std::int64_t>(to, context.clip.right - 1);
            for (std::int64_t x = left; x <= right; ++x) plot(context, x, y);
        }
    }
}

}

DrawContext open_draw_context(
    ScreenBuffer& screen, WidgetId widget, std::uint32_t flags, std::int32_t x, std::int32_t y, Rect const& clip)
{
    DrawContext context;
    context.screen = &screen;
    context.widget = widget;
    context.flags = flags;
    context.origin_x = x;
    context.origin_y = y;
    // Intersecting with the screen area lets the primitives index the screen at any cell inside
    // the clip; the pen starts on in colour 0, and the fill starts off.
    context.clip = intersect(clip, screen.area());
    return context;
}

void draw_pen(DrawContext& context, std::optional<std::uint32_t> rgb)
{
    // Off clears only the flag; the stored colour stays until a colour is given again.
    context.pen_on = rgb.has_value();
    if (rgb) context.pen = color_from_tuple(*rgb);
}

void draw_fill_pen(DrawContext& context, std::optional<std::uint32_t> rgb)
{
    context.fill_on = rgb.has_value();
    if (rgb) context.fill = color_from_tuple(*rgb);
}

void draw_font(DrawContext& context, std::optional<std::uint32_t> rgb)
{
    context.font_color = rgb.has_value();
    if (rgb) context.text_color = color_from_tuple(*rgb);
}

void draw_line(DrawContext& context, std::span<DrawPoint const> points)
{
    if (!context.pen_on) return;
    for (std::size_t i = 1; i < points.size(); ++i) {
        std::optional<CellPoint> const a = to_screen(context, points[i - 1]);
        std::optional<CellPoint> const b = to_screen(context, points[i]);
        // A point that fails to convert drops only the segments touching it; fewer than two points
        // draw nothing.
        if (a && b) line_cells(context, *a, *b);
    }
}

void draw_box(DrawContext& context, DrawPoint corner1, DrawPoint corner2)
{
    std::optional<CellPoint> const a = to_screen(context, corner1);
    std::optional<CellPoint> const b = to_screen(context, corner2);
    if (!a || !b) return;
    std::int64_t const left = std::min(a->x, b->x);
    std::int64_t const right = std::max(a->x, b->x);
    std::int64_t const top = std::min(a->y, b->y);
    // Either pair of opposite corners gives the same box, with both corners inclusive.
    std::int64_t const bottom = std::max(a->y, b->y);
    Rect const& clip = context.clip;
    // A box wholly outside the clip writes neither fill nor frame.
    if (right < clip.left || left >= clip.right || bottom < clip.top || top >= clip.bottom) return;
    if (context.fill_on)
        for (std::int64_t y = std::max<std::int64_t>(top, clip.top);
             y <= std::min<std::int64_t>(bottom, clip.bottom - 1); ++y)
            fill_span(context, y, left, right);
    if (!context.pen_on) return;
    // The frame of the whole box, kept to one cell beyond the clip: an edge that lies outside the clip
    // stays outside it and writes nothing, so no corner appears where the face merely cuts the box.
    Rect const box { static_cast<std::int32_t>(std::max<std::int64_t>(left, clip.left - 1)),
        static_cast<std::int32_t>(std::max<std::int64_t>(top, clip.top - 1)),
        static_cast<std::int32_t>(std::min<std::int64_t>(right, clip.right) + 1),
        static_cast<std::int32_t>(std::min<std::int64_t>(bottom, clip.bottom) + 1) };
    // Rect is half-open, hence the +1; clamping one cell beyond the clip also keeps the 32-bit
    // casts in range. With clip columns 0 to 10 and a box left of -5, the frame's left edge falls
    // at -1, outside the clip, so column 0 gets no edge.
    draw_frame(*context.screen, box, clip, false, context.pen, true);
}

void draw_triangle(DrawContext& context, DrawPoint p1, DrawPoint p2, DrawPoint p3)
{
    std::optional<CellPoint> a = to_screen(context, p1);
    std::optional<CellPoint> b = to_screen(context, p2);
    std::optional<CellPoint> c = to_screen(context, p3);
    if (!a || !b || !c) return;
    CellPoint points[] = { *a, *b, *c };
    // Sorting by row gives top, middle and low; the long edge joins top to low.
    std::sort(std::begin(points), std::end(points), [](CellPoint const& l, CellPoint const& r) { return l.y < r.y; });
    CellPoint const top = points[0];
    CellPoint const middle = points[1];
    CellPoint const low = points[2];
    if (context.fill_on) {
        std::int64_t const first = std::max<std::int64_t>(top.y, context.clip.top);
        std::int64_t const last = std::min<std::int64_t>(low.y, context.clip.bottom - 1);
        for (std::int64_t y = first; y <= last; ++y) {
            double const long_x = edge_x(top, low, y, true);
            // Above the middle row the short edge is top-middle, and from the middle row on it is
            // middle-low. For example, with top (0,0), middle (4,2) and low (0,4), row 1 spans
            // columns 0 to 2.
            double const short_x = y < middle.y ? edge_x(top, middle, y, true) : edge_x(middle, low, y, false);
            double const from = std::trunc(std::min(long_x, short_x));
            double const to = std::trunc(std::max(long_x, short_x));
            fill_span(context, y, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
        }
    }
    // The outline goes after the fill so that spaces do not cover its blocks.
    if (context.pen_on) {
        line_cells(context, top, middle);
        line_cells(context, middle, low);
        line_cells(context, top, low);
    }
}

void draw_circle(DrawContext& context, DrawPoint center, double radius)
{
    std::optional<CellPoint> const c = to_screen(context, center);
    std::optional<std::int64_t> const r = checked(radius);
    // The radius is truncated, so one under 1 draws nothing; radius 3.9 gives radii 6 and 3.
    if (!c || !r || *r <= 0) return;
    ellipse_cells(context, c->x, c->y, 2 * *r, *r);
}

void draw_ellipse(DrawContext& context, DrawPoint top_left, DrawPoint size)
{
    std::optional<CellPoint> const corner = to_screen(context, top_left);
    std::optional<std::int64_t> const width = checked(size.x);
    std::optional<std::int64_t> const height = checked(size.y);
    if (!corner || !width || !height || *width < 1 || *height < 1) return;
    auto const rx = static_cast<std::int64_t>((static_cast<double>(*width) + 0.5) / 2);
    // Width 5 gives rx 2, width 6 gives 3, and width 1 gives 0, which ellipse_cells draws as
    // nothing; the centre is the corner plus the radii.
    auto const ry = static_cast<std::int64_t>((static_cast<double>(*height) + 0.5) / 2);
    ellipse_cells(context, corner->x + rx, corner->y + ry, rx, ry);
}

void draw_text_at(DrawContext& context, DrawPoint position, std::u32string_view text)
{
    std::optional<CellPoint> const at = to_screen(context, position);
    if (!at) return;
    Rect const& clip = context.clip;
    if (at->y >= clip.bottom || at->x >= clip.right) return;
    ColorWord const color = context.font_color ? context.text_color : context.pen_on ? context.pen : 0;
    TextStyle const style {
        .attributes = context.base_attributes | attribute::escapes, .paragraph = paragraph::wrap, .foreground = color
    };
    // Far above or left of the clip, the text starts where the clip does: nothing it shows changes rows.
    auto const x = static_cast<std::int32_t>(std::max<std::int64_t>(at->x, clip.left - (1 << 20)));
    auto const y = static_cast<std::int32_t>(std::max<std::int64_t>(at->y, clip.top - (1 << 20)));
    draw_text(*context.screen, text, x, y, clip, style);
}

void draw_frame(ScreenBuffer& screen, Rect const& box, Rect const& clip, bool round, ColorWord color, bool colored)
{
    // A box with no width or height draws nothing; in a 1 by 1 box all four corners land on one
    // cell, and the last one written stays.
    if (box.right - box.left < 1 || box.bottom - box.top < 1) return;
    std::int32_t const right = box.right - 1;
    std::int32_t const bottom = box.bottom - 1;
    // Each glyph is tested against the clip alone, and without colored a cell keeps its
    // foreground.
    auto const put = [&](std::int32_t x, std::int32_t y, std::uint32_t glyph) {
        if (!inside(clip, x, y)) return;
        ScreenCell& cell = screen.at(x, y);
        cell.code_point = glyph;
        cell.attributes &= ~attribute::continuation;
        if (colored) cell.foreground = color;
    };
    for (std::int32_t x = box.left + 1; x < right; ++x) {
        put(x, box.top, 0x2500);
        put(x, bottom, 0x2500);
    }
    for (std::int32_t y = box.top + 1; y < bottom; ++y) {
        put(box.left, y, 0x2502);
        put(right, y, 0x2502);
    }
    put(box.left, box.top, round ? 0x256D : 0x250C);
    put(right, box.top, round ? 0x256E : 0x2510);
    put(box.left, bottom, round ? 0x2570 : 0x2514);
    put(right, bottom, round ? 0x256F : 0x2518);
}

}
