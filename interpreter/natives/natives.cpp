// The natives table's state and its filling from the rows at start-up.

#include "interpreter/natives/natives.h"

#include "datatypes/block.h"
#include "interpreter/natives/entries.h"
#include "interpreter/natives/table.h"
#include "runtime/collector.h"
#include "runtime/memory.h"
#include "runtime/roots.h"

namespace xol::natives {

NativesState state;

namespace {

Cell* values_cell(std::int32_t index)
{
    SeriesBuffer* buffer = node::buffer(state.values.word2);
    // Valid indexes run from 1 to the block's length: with 3 cells, index 3 gives cell 2 and index
    // 0 or 4 gives nullptr.
    if (index < 1 || static_cast<std::uint32_t>(index) > buffer->length()) return nullptr;
    return buffer->head_cell() + (index - 1);
}

}

void register_natives()
{
    // The reset clears every entry and sets next_index back to 1.
    state = NativesState {};
    gc::add_root(&state.print_buffer);
    gc::add_root(&state.values);
    block::make_at(state.print_buffer, 32);
    block::make_at(state.values, table_size);
    // next_index starts at 1, so row 0 lands in entries[0]; afterwards next_index is one past the
    // last row.
    for (Row const& row : rows) state.entries[state.next_index++ - 1] = row.entry;
}

void add_builtin(std::int32_t index, Cell const& native)
{
    // The native stays rooted while the block grows, since appending may allocate.
    Rooted kept(native);
    // Pads with unset! up to `index`: at length 2 and index 5, three cells are appended and cell 4
    // takes the native.
    while (node::buffer(state.values.word2)->length() < static_cast<std::uint32_t>(index))
        series::append_cell(state.values)[0] = cell::make(type_ids::unset);
    *values_cell(index) = *kept;
}

Cell builtin(std::int32_t index)
{
    Cell const* cell = values_cell(index);
    // An index out of range gives unset! rather than failing.
    return cell ? *cell : cell::make(type_ids::unset);
}

}
