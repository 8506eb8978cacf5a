// The face renderer.

#include "view/terminal/renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "datatypes/block.h"
#include "datatypes/error.h"
#include "datatypes/image.h"
#include "datatypes/logic.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/runtime_words.h"
#include "datatypes/string.h"
#include "runtime/collector.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "view/terminal/backend.h"
#include "view/terminal/draw_dialect.h"
#include "view/terminal/draw_primitives.h"
#include "view/terminal/face_access.h"
#include "view/terminal/face_words.h"
#include "view/terminal/text_drawing.h"

namespace xol::tui {

namespace {

// A face whose drawing failed while printing its failures: the error was printed once. Until the facet
// holds another value the face draws quietly, up to where it fails, so that the report (which asks for a
// redraw) does not come again at every frame. The entries of a widget that is gone are dropped.
struct FailedDrawing {
    WidgetId widget;
    FaceWord facet; // draw, or data for a rich-text face's styles
    Cell value; // the facet's value when it failed; marked
};

struct RendererState {
    std::vector<FailedDrawing> failed;
};
RendererState renderer;

void mark_failed()
{
    for (FailedDrawing& each : renderer.failed) gc::mark_cell(each.value);
}

bool same_value(Cell const& a, Cell const& b)
{
    return cell::type_of(a) == cell::type_of(b) && a.word1 == b.word1 && a.word2 == b.word2 && a.word3 == b.word3;
}

// How the drawing of the facet's value delivers its failures: quietly under system/view/silent? or after
// it failed with this value before, printed otherwise.
draw::Delivery delivery_for(WidgetId id, FaceWord facet_name, Cell const& value)
{
    if (draw::silent()) return draw::Delivery::quietly;
    std::erase_if(renderer.failed, [](FailedDrawing const& each) { return !find_widget(each.widget); });
    for (auto each = renderer.failed.begin(); each != renderer.failed.end(); ++each) {
        if (each->widget != id || each->facet != facet_name) continue;
        if (same_value(each->value, value)) return draw::Delivery::quietly;
        renderer.failed.erase(each);
        break;
    }
    return draw::Delivery::print;
}

// Runs a face's drawing inside a try frame: an error that leaves it (a block nested past the cycle guard's
// depth, a set-word's owner failing) is printed like the dialect's own failures and stops that drawing only,
// so the window's loop goes on. Answers whether the drawing ran to its end. May allocate.
template <typename Run> bool guarded(draw::Delivery delivery, Run&& run)
{
    stack::StackMark const saved = stack::mark();
    CallFrame* const frame = stack::push_try_frame(words::word_of(words::Word::try_));
    try {
        bool const done = run();
        stack::return_to(saved);
        return done;
    } catch (Unwind const& unwind) {
        if (unwind.code != UnwindCode::Error) throw;
        stack::land(frame);
        Rooted error(errors::current());
        stack::return_to(saved);
        if (delivery != draw::Delivery::quietly) error::print_uncaught(*error);
        return false;
    }
}

// Draws the facet's value with `run`, given the delivery and the value, and remembers a printed failure.
template <typename Run> void draw_once(WidgetId id, FaceWord facet_name, Cell const& value, Run&& run)
{
    Rooted kept(value);
    draw::Delivery const delivery = delivery_for(id, facet_name, *kept);
    bool const done = guarded(delivery, [&run, &kept, delivery] { return run(delivery, *kept); });
    draw::print_pending();
    if (!done && delivery == draw::Delivery::print) renderer.failed.push_back({ id, facet_name, *kept });
}

// The foreground of a rich text's characters: its face's colour, when that is a tuple of three bytes or
// one of four that is not wholly transparent.
ColorWord rich_foreground(Cell const& face)
{
    Cell const color = facet(face, FaceWord::color);
    if (cell::type_of(color) != type_ids::tuple) return 0;
    std::uint32_t const rgb = tuple_rgb(color);
    return rgb < 0xFF000000u ? color_from_tuple(rgb & 0xFFFFFF) : 0;
}

// The cells of a rich-text face's text, styled by its data when that is a block.
bool rich_cells(StyledCells& cells, Cell const& face, draw::Delivery delivery)
{
    Rooted kept(face);
    std::u32string const text = code_points_of(facet(*kept, FaceWord::text));
    ColorWord const foreground = rich_foreground(*kept);
    Cell const data = facet(*kept, FaceWord::data);
    if (cell::type_of(data) != type_ids::block) {
        cells.clear();
        for (char32_t code : text) cells.push_back(ScreenCell { code, 0, foreground, 0 });
        return true;
    }
    return draw::rich_text_cells(cells, text, foreground, data, delivery);
}

ColorWord tuple_color(Cell const& value)
{
    return cell::type_of(value) == type_ids::tuple ? color_from_tuple(tuple_rgb(value)) : 0;
}

// The value of a key of an options block: the value after the set-word or word of that name.
Cell option(Cell const& face, FaceWord key)
{
    Cell const options = facet(face, FaceWord::options);
    if (cell::type_of(options) != type_ids::block) return none_value;
    std::uint32_t const length = block::rs_length_q(options);
    for (std::uint32_t i = 0; i + 1 < length; ++i)
        if (is_word(block::rs_head(options)[i], key)) return block::rs_head(options)[i + 1];
    return none_value;
}

// A size in cells: NaN counts as 0, and nothing is larger than a terminal could show.
std::int32_t cells_of(float value)
{
    if (!(value == value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -1e6f, 1e6f));
}

// The widget's whole area at absolute cell (x, y), unclipped.
Rect widget_box(std::int32_t x, std::int32_t y, WidgetId id)
{
    Widget const* widget = find_widget(id);
    if (!widget) return { x, y, x, y };
    return { x, y, x + cells_of(widget->right - widget->left), y + cells_of(widget->bottom - widget->top) };
}

ColorWord face_background(Cell const& face)
{
    return tuple_color(facet(face, FaceWord::color));
}

// The face's background (its color tuple) and text colour (its font's color tuple); 0 for the default.
ColorWord face_foreground(Cell const& face)
{
    Cell const font = facet(face, FaceWord::font);
    return cell::type_of(font) == type_ids::object ? tuple_color(facet(font, FaceWord::color)) : 0;
}

// The paragraph flags of a para object: alignments and wrapping.
std::uint32_t paragraph_flags(Cell const& para)
{
    if (cell::type_of(para) != type_ids::object) return 0;
    std::uint32_t flags = 0;
    Cell const align = facet(para, FaceWord::align);
    if (is_word(align, FaceWord::center)) flags |= paragraph::center;
    if (is_word(align, FaceWord::right)) flags |= paragraph::right;
    Cell const v_align = facet(para, FaceWord::v_align);
    if (is_word(v_align, FaceWord::middle)) flags |= paragraph::middle;
    if (is_word(v_align, FaceWord::bottom)) flags |= paragraph::bottom;
    Cell const wrap = facet(para, FaceWord::wrap_q);
    if (cell::type_of(wrap) == type_ids::logic && wrap.word1 != 0) flags |= paragraph::wrap;
    return flags;
}

}

void draw_face(std::int32_t x, std::int32_t y, WidgetId id, std::uint32_t flags)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    // Rich text and the draw block may run code (a report, a set-word's owner): the face is kept rooted.
    Rooted face(widget->face);
    ColorWord const background = face_background(*face);
    ColorWord const foreground = face_foreground(*face);
    std::uint32_t const para = paragraph_flags(facet(*face, FaceWord::para));
    Rect const clip = widget_clip(x, y, id);
    if (clip.empty()) return;
    ScreenBuffer& screen = state.screen;
    screen.fill_rect(clip, background);
    TextStyle const style {
        .attributes = flags & ~attribute::no_face_text, .paragraph = para, .foreground = foreground
    };
    if (!widget->image_cells.empty()) {
        TextStyle const cells_style { .paragraph = paragraph::wrap };
        draw_cells(screen, widget->image_cells, x, y, clip, cells_style);
    }
    if (cell::type_of(widget->label) == type_ids::string)
        draw_text(screen, code_points_of(widget->label), x, y, clip, style);
    if (!(flags & attribute::no_face_text)) {
        Cell const text = facet(*face, FaceWord::text);
        bool const has_text = cell::type_of(text) == type_ids::string && string::rs_length_q(text) > 0;
        Cell const data = facet(*face, FaceWord::data);
        if (has_text && is_word(facet(*face, FaceWord::type), FaceWord::rich_text)
            && cell::type_of(data) == type_ids::block) {
            StyledCells cells;
            draw_once(id, FaceWord::data, data,
                [&cells, &face](draw::Delivery delivery, Cell const&) { return rich_cells(cells, *face, delivery); });
            draw_cells(screen, cells, x, y, clip, style);
        } else {
            std::u32string shown;
            TextStyle text_style = style;
            if (has_text) {
                shown = code_points_of(text);
            } else {
                Cell const hint = option(*face, FaceWord::hint);
                if (cell::type_of(hint) == type_ids::string) {
                    shown = code_points_of(hint);
                    text_style.attributes |= attribute::dim;
                }
            }
            if (!shown.empty()) {
                Rect const whole = widget_box(x, y, id);
                Rect const placed = align_text(shown, whole, para, (flags & attribute::escapes) != 0);
                draw_text(screen, shown, placed.left, placed.top, clip, text_style);
            }
        }
    }
    Cell const commands = facet(*face, FaceWord::draw);
    if (cell::type_of(commands) == type_ids::block && block::rs_length_q(commands) > 0) {
        draw_once(
            id, FaceWord::draw, commands, [&screen, id, flags, x, y, clip](draw::Delivery delivery, Cell const& kept) {
                DrawContext context = open_draw_context(screen, id, flags, x, y, clip);
                return draw::block(context, kept, delivery);
            });
    }
}

std::optional<bool> draw_rich_text_at(DrawContext& context, DrawPoint point, Cell const& face, draw::Delivery delivery)
{
    if (cell::type_of(face) != type_ids::object || !is_word(facet(face, FaceWord::type), FaceWord::rich_text))
        return std::nullopt;
    Rooted kept(face);
    StyledCells cells;
    bool const done = rich_cells(cells, *kept, delivery);
    // Further out than any screen, the text starts where the clip does: nothing it shows changes.
    auto const cell_of = [](double value, std::int32_t origin, std::int32_t low) {
        double const at = std::isnan(value) ? 0 : std::clamp(std::trunc(value) + origin, low - 1e6, 1e6);
        return static_cast<std::int32_t>(at);
    };
    TextStyle const style { .attributes = context.base_attributes,
        .paragraph = paragraph_flags(facet(*kept, FaceWord::para)) };
    draw_cells(*context.screen, cells, cell_of(point.x, context.origin_x, context.clip.left),
        cell_of(point.y, context.origin_y, context.clip.top), context.clip, style);
    return done;
}

void init_renderer()
{
    renderer = RendererState {};
    gc::add_callback(mark_failed);
}

void draw_group_box(WidgetId id, std::int32_t x, std::int32_t y)
{
    draw_face(x, y, id, attribute::escapes | attribute::no_face_text);
    Widget const* widget = find_widget(id);
    if (!widget) return;
    Rect const clip = widget_clip(x, y, id);
    if (clip.empty()) return;
    Cell const face = widget->face;
    bool const round = is_word(option(face, FaceWord::border_corners), FaceWord::round);
    Cell const border = option(face, FaceWord::border_color);
    ColorWord const frame_color = cell::type_of(border) == type_ids::tuple ? tuple_color(border) : 0;
    Rect const box = widget_box(x, y, id);
    draw_frame(state.screen, box, clip, round, frame_color, cell::type_of(border) == type_ids::tuple);
    Cell const text = facet(face, FaceWord::text);
    if (cell::type_of(text) == type_ids::string) {
        TextStyle const title { .attributes = attribute::escapes, .foreground = face_foreground(face) };
        draw_text(state.screen, code_points_of(text), x + 1, y, clip, title);
    }
}

void render_image_cells(WidgetId id)
{
    Widget* widget = find_widget(id);
    if (!widget) return;
    Rooted picture(facet(widget->face, FaceWord::image));
    if (cell::type_of(*picture) != type_ids::image) return;
    Rect const box = widget_box(0, 0, id);
    std::int32_t const columns = box.right - box.left;
    std::int32_t const rows = box.bottom - box.top;
    if (columns <= 0 || rows <= 0 || image::pixel_count(*picture) == 0) return;
    // A widget larger than an image can be is drawn no larger than that: the cells stay bounded.
    auto const width = static_cast<std::uint32_t>(std::min(columns, 4096));
    auto const height = static_cast<std::uint32_t>(std::min(rows, 2048)) * 2;
    Rooted resized(image::scaled(*picture, width, height));
    pixel_store::PixelStore const* store = image::store_of(*resized);
    widget = find_widget(id);
    if (!widget || !store) return;
    bool const true_color = state.color_level == 4;
    auto const color_of = [true_color](std::uint32_t pixel) {
        std::uint32_t const red = pixel_store::red_of(pixel);
        std::uint32_t const green = pixel_store::green_of(pixel);
        std::uint32_t const blue = pixel_store::blue_of(pixel);
        if (true_color) return make_color(color_kind::true_color, red << 16 | green << 8 | blue);
        return color_from_tuple(red | green << 8 | blue << 16);
    };
    StyledCells cells;
    cells.reserve(static_cast<std::size_t>(width) * (height / 2 + 1));
    for (std::uint32_t row = 0; row < height; row += 2) {
        for (std::uint32_t column = 0; column < width; ++column) {
            std::uint32_t const upper = store->pixels[static_cast<std::size_t>(row) * width + column];
            std::uint32_t const lower = store->pixels[static_cast<std::size_t>(row + 1) * width + column];
            if (pixel_store::opacity_of(upper) == 0)
                cells.push_back(ScreenCell { ' ' });
            else
                cells.push_back(ScreenCell { 0x2584, color_of(upper), color_of(lower), 0 });
        }
    }
    widget->image_cells = std::move(cells);
}

}
