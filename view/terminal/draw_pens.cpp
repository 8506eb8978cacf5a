// The forms a pen or fill pen takes: a colour or off set the context's colours; gradients, patterns and
// bitmaps are checked in full, and the cells draw none of them.

#include "datatypes/pair.h"
#include "view/terminal/draw_walk.h"

namespace xol::draw {

namespace {

bool is_point(Cell const& value)
{
    return cell::type_of(value) == type_ids::pair || cell::type_of(value) == type_ids::point2d;
}

// Colours, each optionally followed by its offset (a float!); answers how many.
std::uint32_t color_stops(Walk& walk)
{
    std::uint32_t count = 0;
    while (walk.color()) {
        ++count;
        walk.float_();
    }
    return count;
}

void spread(Walk& walk)
{
    if (!walk.keyword(Word::pad) && !walk.keyword(Word::repeat)) walk.keyword(Word::reflect);
}

// The older form: a point, two integers, up to three numbers, then two colours or more.
bool older_gradient(Walk& walk)
{
    walk.point();
    if (!walk.integer() || !walk.integer()) return walk.fail();
    for (int i = 0; i < 3 && walk.number(); ++i) { }
    std::uint32_t const first_color = walk.position();
    if (color_stops(walk) < 2) return walk.fail_at(first_color);
    return true;
}

// Two colour stops or more, then the geometry of the kind, when it is given, and a spread.
bool gradient(Walk& walk, Word kind)
{
    if (is_point(walk.value()) && !walk.at_end()) return older_gradient(walk);
    if (color_stops(walk) < 2) return walk.fail();
    switch (kind) {
    case Word::linear: // the end point, or the start point and the end point
        if (walk.point()) walk.point();
        break;
    case Word::radial: { // a centre, a radius, a focal point
        bool const centre = walk.point().has_value();
        if (walk.number())
            walk.point();
        else if (centre)
            return walk.fail();
        break;
    }
    default: // diamond: an upper point, a point, a focal point
        if (walk.point() && walk.point()) walk.point();
        break;
    }
    spread(walk);
    return true;
}

void tile_mode(Walk& walk)
{
    for (Word mode : { Word::tile, Word::flip_x, Word::flip_y, Word::flip_xy, Word::clamp })
        if (walk.keyword(mode)) return;
}

// A tile's size, its start and end points, a tile mode, and the block that draws the tile.
bool pattern(Walk& walk)
{
    if (!walk.point()) return walk.fail();
    walk.points(nullptr, 2);
    tile_mode(walk);
    return walk.block() ? true : walk.fail();
}

bool bitmap(Walk& walk)
{
    if (!walk.image()) return walk.fail();
    walk.points(nullptr, 2);
    tile_mode(walk);
    return true;
}

}

bool pen_form(Walk& walk, bool fill)
{
    auto const set = [&walk, fill](std::optional<std::uint32_t> rgb) {
        if (fill)
            tui::draw_fill_pen(walk.context, rgb);
        else
            tui::draw_pen(walk.context, rgb);
    };
    if (walk.keyword(Word::off)) {
        set(std::nullopt);
        return true;
    }
    for (Word kind : { Word::linear, Word::radial, Word::diamond })
        if (walk.keyword(kind)) return gradient(walk, kind);
    if (walk.keyword(Word::pattern)) return pattern(walk);
    if (walk.keyword(Word::bitmap)) return bitmap(walk);
    std::optional<std::uint32_t> const rgb = walk.color();
    if (!rgb) return walk.fail();
    set(rgb);
    return true;
}

}
