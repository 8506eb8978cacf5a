// The widget table.

#include "view/terminal/widgets.h"

#include "datatypes/word.h"
#include "runtime/errors.h"

namespace xol::tui {

namespace {

// The largest slot number an id's low 16 bits can hold; slot 0 stays unused, so id 0 always means
// no widget.
constexpr std::uint32_t slot_limit = 0xFFFF;

}

WidgetId WidgetTable::make()
{
    std::uint32_t slot;
    // Released slots reach m_free only through recycle, so a slot released during the current
    // dispatch is not handed out again here.
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        // A placeholder for slot 0 on first use, so the first real slot is 1.
        if (m_slots.empty()) m_slots.push_back(std::make_unique<Slot>());
        // A slot number must fit beside its generation in an id.
        if (m_slots.size() > slot_limit) {
            Cell const what = word::make_global("widgets");
            fire_error(err::internal::limit_hit, &what);
        }
        slot = static_cast<std::uint32_t>(m_slots.size());
        m_slots.push_back(std::make_unique<Slot>());
    }
    Slot& entry = *m_slots[slot];
    entry.live = true;
    entry.widget = Widget {};
    ++m_live;
    return id_of(slot);
}

Widget* WidgetTable::find(WidgetId id)
{
    // Example: id 0x00030005 gives slot 5 and generation 3.
    std::uint32_t const slot = id & 0xFFFF;
    if (slot == 0 || slot >= m_slots.size()) return nullptr;
    Slot& entry = *m_slots[slot];
    // An id from before the slot's release carries an older generation and finds nothing.
    if (!entry.live || entry.generation != (id >> 16)) return nullptr;
    return &entry.widget;
}

void WidgetTable::release(WidgetId id)
{
    if (!find(id)) return;
    std::uint32_t const slot = id & 0xFFFF;
    Slot& entry = *m_slots[slot];
    entry.live = false;
    // The generation wraps from 65535 to 1, skipping 0, so an id never equals no_widget.
    entry.generation = static_cast<std::uint16_t>(entry.generation == 0xFFFF ? 1 : entry.generation + 1);
    // The language values go at once: the collector has nothing more to keep for it.
    entry.widget.face = none_value;
    entry.widget.label = none_value;
    m_released.push_back(slot);
    --m_live;
}

void WidgetTable::recycle()
{
    for (std::uint32_t slot : m_released) {
        // Only here is the whole record cleared.
        m_slots[slot]->widget = Widget {};
        m_free.push_back(slot);
    }
    m_released.clear();
}

void WidgetTable::clear()
{
    for (std::size_t i = 1; i < m_slots.size(); ++i)
        if (m_slots[i]->live) release(id_of(static_cast<std::uint32_t>(i)));
    recycle();
}

}
