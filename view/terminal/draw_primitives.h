// The DRAW primitives in character cells: lines and outlines as full blocks, fills as coloured spaces, boxes
// with box-drawing frames, text as the face text is drawn. Every cell a primitive writes lies inside the
// context's clip, whatever its coordinates: a coordinate that is not a number, or lies further out than any
// screen, makes the primitive draw nothing, and the work done is bounded by the clip, not by the shape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "view/terminal/screen.h"
#include "view/terminal/widgets.h"

namespace xol::tui {

struct DrawContext {
    ScreenBuffer* screen = nullptr;
    WidgetId widget = no_widget;
    std::uint32_t flags = 0; // the face's drawing flags
    std::int32_t origin_x = 0; // the face's absolute cell
    std::int32_t origin_y = 0;
    Rect clip; // the face's clipped area, inside the screen
    bool pen_on = true;
    ColorWord pen = 0;
    bool fill_on = false;
    ColorWord fill = 0;
    ColorWord text_color = 0;
    bool font_color = false; // text takes text_color; else the pen's
    std::uint32_t base_attributes = 0;
};

// A point of a shape, relative to the face, as the dialect gives it (pair! or point2D!).
struct DrawPoint {
    double x = 0;
    double y = 0;
};

// Pen on in the default colour, fill off, text following the pen.
DrawContext open_draw_context(
    ScreenBuffer&, WidgetId, std::uint32_t flags, std::int32_t x, std::int32_t y, Rect const& clip);

// A colour as a tuple's bytes (R in the low byte, tuple_rgb's form), or nothing for off.
void draw_pen(DrawContext&, std::optional<std::uint32_t> rgb);
void draw_fill_pen(DrawContext&, std::optional<std::uint32_t> rgb);
// A font's colour, or nothing when its colour is no tuple: text follows the pen again.
void draw_font(DrawContext&, std::optional<std::uint32_t> rgb);

void draw_line(DrawContext&, std::span<DrawPoint const> points); // each consecutive pair
void draw_box(DrawContext&, DrawPoint corner1, DrawPoint corner2);
void draw_triangle(DrawContext&, DrawPoint, DrawPoint, DrawPoint);
void draw_circle(DrawContext&, DrawPoint center, double radius); // twice as wide as high: cells are tall
void draw_ellipse(DrawContext&, DrawPoint top_left, DrawPoint size);
void draw_text_at(DrawContext&, DrawPoint, std::u32string_view text);

// A frame of box-drawing characters on the box's edges, written only where they fall inside the clip;
// with `colored`, in that foreground.
void draw_frame(ScreenBuffer&, Rect const& box, Rect const& clip, bool round, ColorWord color, bool colored);

}
