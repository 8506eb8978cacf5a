// The face renderer.

#include "view/terminal/renderer.h"

#include <algorithm>

#include "datatypes/block.h"
#include "datatypes/image.h"
#include "datatypes/logic.h"
#include "datatypes/pair.h"
#include "datatypes/point2d.h"
#include "datatypes/string.h"
#include "runtime/roots.h"
#include "view/terminal/backend.h"
#include "view/terminal/draw_primitives.h"
#include "view/terminal/face_access.h"
#include "view/terminal/face_words.h"
#include "view/terminal/text_drawing.h"

namespace xol::tui {

DrawBlockRunner draw_block_runner = nullptr;

namespace {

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

}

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

ColorWord face_foreground(Cell const& face)
{
    Cell const font = facet(face, FaceWord::font);
    return cell::type_of(font) == type_ids::object ? tuple_color(facet(font, FaceWord::color)) : 0;
}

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

void draw_face(std::int32_t x, std::int32_t y, WidgetId id, std::uint32_t flags)
{
    Widget const* widget = find_widget(id);
    if (!widget) return;
    Cell const face = widget->face;
    ColorWord const background = face_background(face);
    ColorWord const foreground = face_foreground(face);
    std::uint32_t const para = paragraph_flags(facet(face, FaceWord::para));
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
        Cell const text = facet(face, FaceWord::text);
        bool const has_text = cell::type_of(text) == type_ids::string && string::rs_length_q(text) > 0;
        if (has_text && is_word(facet(face, FaceWord::type), FaceWord::rich_text) && !widget->rich_cells.empty()) {
            draw_cells(screen, widget->rich_cells, x, y, clip, style);
        } else {
            std::u32string shown;
            TextStyle text_style = style;
            if (has_text) {
                shown = code_points_of(text);
            } else {
                Cell const hint = option(face, FaceWord::hint);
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
    Cell const draw = facet(face, FaceWord::draw);
    if (draw_block_runner && cell::type_of(draw) == type_ids::block && block::rs_length_q(draw) > 0) {
        Rooted commands(draw);
        DrawContext context = open_draw_context(screen, id, flags, x, y, clip);
        draw_block_runner(context, *commands);
    }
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
