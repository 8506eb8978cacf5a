// The face renderer: a face's colour, image cells, label, text or hint, and its draw block, drawn into the
// screen buffer inside the widget's clip; the group box's frame; the image cells rendered from a face's image.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/cell.h"
#include "view/terminal/screen.h"
#include "view/terminal/widgets.h"

namespace xol::draw {
enum class Delivery : std::uint8_t;
}

namespace xol::tui {

struct DrawContext;
struct DrawPoint;

// Draws the face of the widget at absolute cell (x, y) with the drawing flags (attribute bits, escapes,
// password, no face text).
void draw_face(std::int32_t x, std::int32_t y, WidgetId, std::uint32_t flags);
// The group box: its face without text, its frame, and its title on the frame's top edge.
void draw_group_box(WidgetId, std::int32_t x, std::int32_t y);

// The widget's image cells from its face's image: two pixel rows a cell. Nothing for an empty widget or image.
// May allocate.
void render_image_cells(WidgetId);

// A rich-text face drawn by a drawing's text command at the point (from the drawing's origin), its styled
// cells inside the drawing's clip with its para's flags. Nothing when the value is no rich-text face;
// false when its styles failed (delivered as asked). May allocate.
std::optional<bool> draw_rich_text_at(DrawContext&, DrawPoint, Cell const& face, draw::Delivery);

// Start-up: the renderer's memory of failed drawings is emptied and marked by the collector.
void init_renderer();

}
