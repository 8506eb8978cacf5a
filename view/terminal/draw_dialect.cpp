// The DRAW dialect's command table and block walk, and a drawing on an image.

#include "view/terminal/draw_dialect.h"

#include <array>
#include <vector>

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/image.h"
#include "datatypes/logic.h"
#include "datatypes/object.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/word.h"
#include "runtime/cycles.h"
#include "view/terminal/draw_primitives.h"
#include "view/terminal/draw_walk.h"
#include "view/terminal/face_access.h"
#include "view/terminal/face_words.h"
#include "view/terminal/renderer.h"
#include "view/terminal/text_drawing.h"

namespace xol::draw {

namespace {

using tui::DrawPoint;

bool walk_commands(Walk&);

// A block drawn with the state saved before and put back after: what it sets stays inside it.
bool nested_block(Walk& walk, Cell const& commands)
{
    // Copied by value, so the pens and font set inside the block are undone whether the block
    // succeeds or fails.
    tui::DrawContext saved = walk.context;
    bool const done = block(walk.context, commands, walk.delivery);
    // The screen and the clip are the face's whatever the block did; only the pens and font go back.
    walk.context = saved;
    return done;
}

// Commands with an optional block: drawn as it is (the terminal has no transforms).
bool optional_block(Walk& walk)
{
    // A command with no block after it is not a failure.
    if (std::optional<Cell> const commands = walk.block()) return nested_block(walk, *commands);
    return true;
}

bool pen(Walk& walk)
{
    // pen and fill-pen share pen_form and are told apart only by its flag.
    return pen_form(walk, false);
}

bool fill_pen(Walk& walk)
{
    return pen_form(walk, true);
}

bool line(Walk& walk)
{
    std::vector<DrawPoint> points;
    while (std::optional<DrawPoint> const taken = walk.point()) points.push_back(*taken);
    if (points.size() < 2) return walk.fail();
    tui::draw_line(walk.context, points);
    return true;
}

bool box(Walk& walk)
{
    DrawPoint corners[2];
    if (walk.points(corners, 2) < 2) return walk.fail();
    walk.number(); // a corner radius: cells have no round corners
    tui::draw_box(walk.context, corners[0], corners[1]);
    return true;
}

bool triangle(Walk& walk)
{
    DrawPoint corners[3];
    if (walk.points(corners, 3) < 3) return walk.fail();
    tui::draw_triangle(walk.context, corners[0], corners[1], corners[2]);
    return true;
}

bool polygon(Walk& walk)
{
    // The points are consumed and counted: three or more, with no upper limit. Nothing reaches the
    // cells.
    if (walk.points(nullptr, UINT32_MAX) < 3) return walk.fail();
    return true;
}

bool circle(Walk& walk)
{
    std::optional<DrawPoint> const center = walk.point();
    if (!center) return walk.fail();
    std::optional<double> const radius = walk.number();
    if (!radius) return walk.fail();
    walk.number(); // a second radius: the cells draw the first
    tui::draw_circle(walk.context, *center, *radius);
    return true;
}

bool ellipse(Walk& walk)
{
    DrawPoint corners[2];
    if (walk.points(corners, 2) < 2) return walk.fail();
    tui::draw_ellipse(walk.context, corners[0], corners[1]);
    return true;
}

bool arc(Walk& walk)
{
    // Two points and two numbers are required, and the closed keyword is optional; nothing reaches
    // the cells.
    if (walk.points(nullptr, 2) < 2 || !walk.number() || !walk.number()) return walk.fail();
    walk.keyword(Word::closed);
    return true;
}

bool curve(Walk& walk)
{
    // Three or four points are taken; fewer than three fails.
    if (walk.points(nullptr, 4) < 3) return walk.fail();
    return true;
}

bool spline(Walk& walk)
{
    if (walk.points(nullptr, UINT32_MAX) < 2) return walk.fail();
    walk.keyword(Word::closed);
    return true;
}

bool one_number(Walk& walk)
{
    return walk.number() ? true : walk.fail();
}

bool one_word(Walk& walk)
{
    return walk.any_word() ? true : walk.fail();
}

bool line_pattern(Walk& walk)
{
    // Integers are taken until the next value is not one; none at all is accepted.
    while (walk.integer()) { }
    return true;
}

bool font(Walk& walk)
{
    std::optional<Cell> const object = walk.font();
    if (!object) return walk.fail();
    // Only a tuple colour sets the font colour; any other colour value, or none, passes nullopt.
    Cell const color = tui::facet(*object, tui::FaceWord::color);
    if (cell::type_of(color) == type_ids::tuple)
        tui::draw_font(walk.context, tui::tuple_rgb(color));
    else
        tui::draw_font(walk.context, std::nullopt);
    return true;
}

bool text(Walk& walk)
{
    std::optional<DrawPoint> const at = walk.point();
    if (!at) return walk.fail();
    // Kept so that a rich text which cannot be drawn is reported at its own value, not where the
    // walk then stands.
    std::uint32_t const where = walk.position();
    Cell const shown = walk.value();
    // A point with nothing after it fails.
    if (walk.at_end()) return walk.fail();
    if (cell::type_of(shown) == type_ids::string) {
        walk.advance();
        tui::draw_text_at(walk.context, *at, tui::code_points_of(shown));
        return true;
    }
    if (cell::type_of(shown) != type_ids::object) return walk.fail();
    walk.advance();
    // Rooted so the face survives any collection while its drawing calls into the language.
    Rooted face(shown);
    std::optional<bool> const drawn = tui::draw_rich_text_at(walk.context, *at, *face, walk.delivery);
    // No answer from the rich text drawing means the object could not be drawn; otherwise its own
    // answer stands.
    if (!drawn) return walk.fail_at(where);
    return *drawn;
}

bool image(Walk& walk)
{
    if (!walk.image()) return walk.fail();
    // Up to four points and an optional key colour, then either crop with exactly two points or an
    // optional border.
    walk.points(nullptr, 4);
    walk.color(); // the key colour
    if (walk.keyword(Word::crop)) {
        if (walk.points(nullptr, 2) < 2) return walk.fail();
    } else {
        walk.keyword(Word::border);
    }
    return true;
}

bool shadow(Walk& walk)
{
    // Either `shadow off`, or an offset point, up to two integers, then an optional colour with an
    // optional inset.
    if (walk.keyword(Word::off)) return true;
    if (!walk.point()) return walk.fail();
    if (walk.integer()) walk.integer();
    TypeId const next = cell::type_of(walk.value());
    // At the block's end there is no value to look at, so the colour is not tried.
    if (!walk.at_end() && (next == type_ids::tuple || next == type_ids::word)) {
        if (!walk.color()) return walk.fail();
        walk.keyword(Word::inset);
    }
    return true;
}

bool clip_mode(Walk& walk)
{
    for (Word mode : { Word::replace, Word::intersect, Word::union_, Word::xor_, Word::exclude })
        if (walk.keyword(mode)) return true;
    // A missing mode word is not an error; clip ignores this answer.
    return false;
}

bool clip(Walk& walk)
{
    // A block after clip is a path handed to shape(); otherwise two corner points are needed.
    if (std::optional<Cell> const path = walk.block()) {
        Rooted kept(*path);
        if (!shape(walk, *kept)) return false;
    } else if (walk.points(nullptr, 2) < 2) {
        return walk.fail();
    }
    clip_mode(walk);
    return optional_block(walk);
}

bool shape_command(Walk& walk)
{
    std::optional<Cell> const path = walk.block();
    if (!path) return walk.fail();
    Rooted kept(*path);
    return shape(walk, *kept);
}

bool push(Walk& walk)
{
    std::optional<Cell> const commands = walk.block();
    if (!commands) return walk.fail();
    return nested_block(walk, *commands);
}

bool rotate(Walk& walk)
{
    // Each transform command may start with the matrix target. Its numbers are checked only, and
    // any block after it is drawn untransformed.
    walk.matrix_target();
    if (!walk.number()) return walk.fail();
    walk.point();
    return optional_block(walk);
}

bool scale(Walk& walk)
{
    walk.matrix_target();
    // Two scale values are required, then an optional centre point.
    if (!walk.scale() || !walk.scale()) return walk.fail();
    walk.point();
    return optional_block(walk);
}

bool translate(Walk& walk)
{
    walk.matrix_target();
    if (!walk.point()) return walk.fail();
    return optional_block(walk);
}

bool skew(Walk& walk)
{
    walk.matrix_target();
    if (!walk.number()) return walk.fail();
    walk.number();
    walk.point();
    return optional_block(walk);
}

bool transform(Walk& walk)
{
    walk.matrix_target();
    walk.point();
    // An optional centre, then an angle, two scales and a translation point, all four required.
    if (!walk.number() || !walk.scale() || !walk.scale() || !walk.point()) return walk.fail();
    return optional_block(walk);
}

bool matrix(Walk& walk)
{
    walk.matrix_target();
    // Kept so that a bad block is reported at the block itself.
    std::uint32_t const where = walk.position();
    std::optional<Cell> const numbers = walk.block();
    if (!numbers) return walk.fail();
    std::uint32_t const length = block::rs_length_q(*numbers);
    // Exactly six values, each an integer or a float: five values, or a string among six, fails.
    bool six = length == 6;
    for (std::uint32_t i = 0; six && i < length; ++i) {
        TypeId const type = cell::type_of(block::rs_head(*numbers)[i]);
        six = type == type_ids::integer || type == type_ids::float_;
    }
    return six ? true : walk.fail_at(where);
}

bool optional_target(Walk& walk)
{
    // reset-matrix and invert-matrix take only the optional target.
    walk.matrix_target();
    return true;
}

using Command = bool (*)(Walk&);

// By the command's word, in the table's order.
constexpr std::array<Command, command_count> commands {
    pen, fill_pen, line, box, triangle, polygon, circle, ellipse, arc, curve, spline,
    one_number, // line-width
    one_word, // line-join
    one_word, // line-cap
    line_pattern,
    one_word, // anti-alias
    font, text, image, shadow, clip, shape_command, push, rotate, scale, translate, skew, transform, matrix,
    optional_target, // reset-matrix
    optional_target, // invert-matrix
};

bool walk_commands(Walk& walk)
{
    while (!walk.at_end()) {
        Cell const value = walk.value();
        switch (cell::type_of(value)) {
        case type_ids::word: {
            // A word that names no command fails. The index it gives must follow the order of the
            // commands table.
            std::optional<Word> const command = command_of(value);
            if (!command) return walk.fail();
            walk.advance();
            if (!commands[static_cast<std::size_t>(*command)](walk)) return false;
            break;
        }
        // A set-word in the commands is handed to name_position.
        case type_ids::set_word:
            walk.name_position();
            break;
        // A nested block is drawn on the same context with nothing saved, so what it sets lasts
        // after it, unlike push.
        case type_ids::block:
            walk.advance();
            if (!block(walk.context, value, walk.delivery)) return false;
            break;
        default:
            // Any other kind of value in the block fails.
            return walk.fail();
        }
    }
    return true;
}

}

bool silent()
{
    // An object cell made over the global context, so that system/view can be read through
    // field_of.
    Cell const global = cell::make(type_ids::object, context::global(), 0, no_node);
    Cell const engine = tui::field_of(tui::field_of(global, tui::Name::system), tui::Name::view);
    // With no system/view object or no silent? word, the answer is false; only a logic value that
    // is true answers true.
    if (cell::type_of(engine) != type_ids::object) return false;
    NodeId const fields = object::context_of(engine);
    std::int32_t const slot = context::find_word(fields, symbol_of(Word::silent_q), true);
    if (slot < 0) return false;
    Cell const value = *context::values_at(fields, static_cast<std::uint32_t>(slot));
    return cell::type_of(value) == type_ids::logic && value.word1 != 0;
}

bool block(tui::DrawContext& context, Cell const& commands, Delivery delivery)
{
    NodeId const node = cycles::node_of(commands);
    // A block reached again while it is still being drawn raises draw-infinite instead of
    // recursing.
    if (cycles::find(node)) return fail_with(err::script::draw_infinite, commands, delivery);
    cycles::push(node); // past the guard's depth, internal too-deep
    Walk walk(commands, context, delivery);
    bool const done = walk_commands(walk);
    // Popped whatever the walk answered, so a failing block leaves the guard as it found it.
    cycles::pop();
    return done;
}

void run_on_image(Cell const& picture, Cell const& commands)
{
    // An image with no width or no height, or commands that are not a non-empty block, draw
    // nothing.
    if (image::width(picture) == 0 || image::height(picture) == 0) return;
    if (cell::type_of(commands) != type_ids::block || block::rs_length_q(commands) == 0) return;
    // An image has no cells: the drawing's clip is empty, so the primitives check and write nothing.
    tui::ScreenBuffer none;
    tui::DrawContext context = tui::open_draw_context(none, tui::no_widget, 0, 0, 0, tui::Rect {});
    // Errors are raised, or delivered quietly when system/view/silent? is true.
    block(context, commands, silent() ? Delivery::quietly : Delivery::raise);
}

}
