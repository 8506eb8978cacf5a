// Widgets: the back end's record of each shown face, kept in a table of slots and reached through ids that
// pack a slot with its generation. Releasing a widget changes its slot's generation at once, so every id
// held anywhere (a handle! in a face's state, the hovered or focused widget, a list being walked) stops
// finding it; the slot itself is reused only after the current dispatch, when no C++ frame can be working
// on it. No code keeps a Widget pointer across a call into the language: it keeps the id and finds it again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "datatypes/none.h"
#include "runtime/cell.h"
#include "view/terminal/screen.h"

namespace xol::tui {

// Slot in the low 16 bits, generation in the high 16 (never 0). 0 is no widget.
using WidgetId = std::uint32_t;
inline constexpr WidgetId no_widget = 0;

namespace widget_flag {
inline constexpr std::uint32_t pair_size = 0x10000; // the face's size is a pair!
inline constexpr std::uint32_t hidden = 0x20000;
inline constexpr std::uint32_t disabled = 0x40000;
inline constexpr std::uint32_t all_over = 0x100000; // hears every pointer motion over it
inline constexpr std::uint32_t has_caret = 0x200000;
inline constexpr std::uint32_t focusable = 0x400000;
inline constexpr std::uint32_t away = 0x1000000; // pressed, and the pointer has left it
inline constexpr std::uint32_t focused = 0x2000000;
inline constexpr std::uint32_t password = 0x10000000;
inline constexpr std::uint32_t fullscreen = 0x40000000;
inline constexpr std::uint32_t places_caret = 0x80000000; // places the caret of another face
}

// What an event is about: the widget it is for, the position in that widget's cells, and an integer (the
// key code, the wheel delta, a selected index).
struct EventRecord {
    WidgetId target = no_widget;
    float x = 0;
    float y = 0;
    std::int32_t value = 0;
};

using DrawOperation = void (*)(WidgetId, std::int32_t x, std::int32_t y); // at absolute cell (x, y)
using EventHandler = bool (*)(WidgetId, std::int32_t type, EventRecord const&); // true: handled
using RefreshOperation = void (*)(WidgetId); // rebuilds what the widget derives from its face

// A field's edit state: characters and display columns before the caret, columns of the whole text, and the
// string they were measured on (its node), so that a text a script replaced is measured again.
struct EditState {
    std::int32_t caret_index = 0;
    std::int32_t caret_column = 0;
    std::int32_t text_width = 0;
    NodeId text_node = 0;
};

struct Widget {
    SymbolId kind = 0; // the canonical symbol of the face's type
    std::uint32_t flags = 0;
    // In cells, relative to the parent widget.
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    WidgetId parent = no_widget;
    StyledCells image_cells; // the face's image as half blocks; empty for none
    Cell label = none_value; // drawn before the face's text (check boxes, radio buttons); marked
    // Kind data.
    EditState edit {};
    std::int32_t scroll_top = 0;
    StyledCells rich_cells;
    RefreshOperation refresh = nullptr;
    DrawOperation draw = nullptr;
    EventHandler handler = nullptr;
    Cell face = none_value; // the face object, or none; marked
};

class WidgetTable {
public:
    // A new widget record, cleared. May reuse a slot released before the last recycle. With 65535 widgets
    // live and none released, raises limit-hit.
    WidgetId make();
    // The record, or nullptr for no widget or a released one. Valid until the next make or call into the
    // language.
    Widget* find(WidgetId);
    // The id stops finding the record now; the slot waits for recycle.
    void release(WidgetId);
    // Released slots become free: called when no dispatch is under way.
    void recycle();
    // Every slot released and freed.
    void clear();
    // Calls `visit` with the id and record of every live widget.
    template <typename Visit> void for_each(Visit&& visit)
    {
        for (std::size_t i = 1; i < m_slots.size(); ++i)
            if (m_slots[i]->live) visit(id_of(static_cast<std::uint32_t>(i)), m_slots[i]->widget);
    }
    std::size_t live_count() const { return m_live; }

private:
    struct Slot {
        std::uint16_t generation = 1;
        bool live = false;
        Widget widget;
    };
    WidgetId id_of(std::uint32_t slot) const { return (std::uint32_t { m_slots[slot]->generation } << 16) | slot; }

    std::vector<std::unique_ptr<Slot>> m_slots; // slot 0 unused
    std::vector<std::uint32_t> m_free;
    std::vector<std::uint32_t> m_released;
    std::size_t m_live = 0;
};

}
