// Widgets made from faces: the flags, the bounds and the kind of each face type (its set-up, drawing and
// event handling), the facet changes a live widget takes, and the destruction of a face's widget tree.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "view/terminal/widgets.h"

namespace xol::tui {

// Face flag bits of the flags facet (a word, a block of words, or none). Another word raises script
// invalid-arg with it.
namespace face_flag {
inline constexpr std::uint32_t all_over = 0x1;
inline constexpr std::uint32_t focusable = 0x2;
inline constexpr std::uint32_t password = 0x80000;
inline constexpr std::uint32_t fullscreen = 0x200000;
}
std::uint32_t face_flags(Cell const& flags);

// Changed-facet bits of the mask in a face's state: one per facet, by its position.
namespace changed_facet {
inline constexpr std::int32_t offset = 0x2;
inline constexpr std::int32_t size = 0x4;
inline constexpr std::int32_t image = 0x10;
inline constexpr std::int32_t data = 0x80;
inline constexpr std::int32_t enabled = 0x100;
inline constexpr std::int32_t visible = 0x200;
inline constexpr std::int32_t selected = 0x400;
inline constexpr std::int32_t flags = 0x800;
inline constexpr std::int32_t rate = 0x10000;
inline constexpr std::int32_t para = 0x40000;
}

// A widget for the face inside the parent (no_widget: a window). A pair! offset becomes a point2D! in the
// face, a window's 0x0. May allocate, may raise (flags, rate).
WidgetId make_view(Cell const& face, WidgetId parent);
// The face's widget tree given up: the faces of its pane first, its timer, its place among its font's and
// para's users, its widget; its state becomes none. May allocate.
void destroy_face(Cell const& face);
// The facets whose bits the face's state holds, applied in a fixed order, then the widget's refresh; the
// bits cleared. A face without a widget is left alone. May allocate, may raise.
void update_view(Cell const& face);
// A change to a facet's series: a text-list's scroll and selection follow items taken out of its data;
// then update_view. May allocate, may raise.
void update_facet(Cell const& face, Cell const& facet_word, Cell const& action, std::int32_t index, std::int32_t part);

// The field's event handler: editing in place through the text's owner, refusing what would not fit.
bool field_handler(WidgetId, std::int32_t type, EventRecord const&);
// Field editing: the edit state measured again when the text is not the one it was measured on, or is
// shorter than the caret.
void sync_edit_state(WidgetId);

}
