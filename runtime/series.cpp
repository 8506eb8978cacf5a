// Series and buffer operations through nodes.

#include "runtime/series.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/roots.h"

namespace xol {

namespace series {

std::uint64_t code_changes = 0;

// Appends one cell, marked unset, and returns it for the caller to fill. The change is noted
// before the buffer can grow.
Cell* append_cell_raw(NodeId id)
{
    SeriesBuffer* buffer = node::buffer(id);
    note_change(buffer);
    // expand can return a different buffer, so the pointer is refetched. Cell pointers taken
    // before this call must not be used after it.
    if (buffer->tail + sizeof(Cell) > buffer->capacity) buffer = expand(id, 0);
    Cell* cell = buffer->tail_cell();
    cell->header = type_ids::unset;
    buffer->tail += sizeof(Cell);
    return cell;
}

Cell* append_cell(Cell const& block)
{
    // The block cell's word2 holds the node id of its series.
    return append_cell_raw(block.word2);
}

std::byte* append_bytes(NodeId id, std::uint32_t count)
{
    SeriesBuffer* buffer = node::buffer(id);
    // The sum is taken in 64 bits so that tail + count cannot wrap. Growth doubles the capacity,
    // or doubles count when count exceeds the capacity. For example, with capacity 64, count 8
    // grows to 128, while count 200 grows to 400.
    if (std::uint64_t { buffer->tail } + count > buffer->capacity) {
        std::uint64_t const capacity = buffer->capacity;
        buffer = expand(id, count > capacity ? std::uint64_t { count } * 2 : capacity * 2);
    }
    // The returned bytes are not initialised; the caller writes them.
    std::byte* place = buffer->tail_address();
    buffer->tail += count;
    return place;
}

LibraryState library_state;

// While the library runs, the library flag is taken out of the clearing mask, so copies made then
// keep it.
std::uint32_t dropped_flags(std::uint32_t flags)
{
    return library_state.running ? flags & ~series_flags::library : flags;
}

NodeId copy_part(NodeId id, std::uint32_t offset, std::uint32_t count)
{
    // The source is rooted across the allocation. Its buffer is fetched again through the root
    // afterwards, so no pointer taken before alloc_with_node is used after it.
    RootedNode source(id);
    std::uint32_t const unit = node::buffer(id)->unit();
    // An empty copy is usually made to be filled: it gets the 16 bytes of room a new empty series has.
    NodeId const copy = alloc_with_node(count == 0 ? std::max(16u / unit, 1u) : count, unit);
    SeriesBuffer const* from = node::buffer(*source);
    SeriesBuffer* to = node::buffer(copy);
    std::uint32_t const kept_flags = dropped_flags(series_flags::owned | series_flags::library | series_flags::big
                                         | series_flags::on_heap | series_flags::marked)
        | series_flags::image_literal | series_flags::code | series_flags::walked;
    // The copy takes the source's flags minus the cleared set, plus the big flag that its own
    // allocation chose.
    to->flags = (from->flags & ~kept_flags) | (to->flags & series_flags::big);
    std::uint32_t const bytes = count * unit;
    // offset counts elements from the source's head. The copy starts at its own data start, with
    // tail equal to the bytes copied.
    std::memcpy(to->data(), from->data() + from->head + std::uint64_t { offset } * unit, bytes);
    to->tail = bytes;
    return copy;
}

NodeId copy_buffer(NodeId id)
{
    RootedNode source(id);
    SeriesBuffer const* original = node::buffer(id);
    // The copy has the same capacity in elements. Everything from head to capacity is copied,
    // including unused room: with head 8, tail 40 and capacity 64, it copies 56 bytes and sets
    // tail to 32.
    NodeId const copy = alloc_with_node(original->capacity / original->unit(), original->unit());
    original = node::buffer(*source);
    SeriesBuffer* to = node::buffer(copy);
    // Unlike copy_part, this does not clear the owned flag.
    std::uint32_t const kept_flags
        = dropped_flags(series_flags::library | series_flags::big | series_flags::on_heap | series_flags::marked)
        | series_flags::image_literal | series_flags::code | series_flags::walked;
    to->flags = (original->flags & ~kept_flags) | (to->flags & series_flags::big);
    std::memcpy(to->data(), original->data() + original->head, original->capacity - original->head);
    to->tail = original->tail - original->head;
    return copy;
}

}

namespace buffer {

void clear(NodeId id)
{
    SeriesBuffer* buffer = node::buffer(id);
    // Only tail moves. Head, capacity and the old bytes stay.
    buffer->tail = buffer->head;
}

NodeId copy(NodeId id)
{
    return series::copy_buffer(id);
}

void append_int32(NodeId id, std::uint32_t value)
{
    // memcpy writes the 4 bytes in host order and works at any alignment.
    std::memcpy(series::append_bytes(id, 4), &value, 4);
}

namespace {

// The byte offset from the head of the first 32-bit word equal to `value`, -1 when absent.
std::int64_t find_ptr(NodeId id, std::uint32_t value)
{
    SeriesBuffer* buffer = node::buffer(id);
    // Scans in 4-byte steps from the head. Trailing bytes that do not make a whole word are
    // skipped: 10 used bytes check offsets 0 and 4 only.
    for (std::uint32_t offset = 0; offset + 4 <= buffer->tail - buffer->head; offset += 4) {
        std::uint32_t word;
        std::memcpy(&word, buffer->head_address() + offset, 4);
        if (word == value) return offset;
    }
    return -1;
}

void remove_bytes(NodeId id, std::uint32_t offset, std::uint32_t count)
{
    SeriesBuffer* buffer = node::buffer(id);
    std::byte* place = buffer->head_address() + offset;
    // memmove because the ranges overlap. It moves the bytes after the removed span down onto it.
    std::memmove(place, place + count, static_cast<std::size_t>(buffer->tail_address() - place - count));
    buffer->tail -= count;
}

}

// Removes only the first matching word. When there is no match, it returns -1 and leaves the
// buffer unchanged.
std::int64_t remove_ptr(NodeId id, std::uint32_t value)
{
    std::int64_t const offset = find_ptr(id, value);
    if (offset >= 0) remove_bytes(id, static_cast<std::uint32_t>(offset), 4);
    return offset;
}

}

namespace number {

std::int32_t to_int_checked(Cell const& value)
{
    // A non-float cell's word2 is reinterpreted as int32 with no range check.
    if (cell::type_of(value) != type_ids::float_) return static_cast<std::int32_t>(value.word2);
    double const number = cell::float_payload(value);
    // NaN fails both comparisons, so it is tested on its own. Values in range are truncated toward
    // zero: 3.9 gives 3, -3.9 gives -3.
    if (std::isnan(number) || number > 2147483647.0 || number < -2147483648.0)
        fire_error(err::script::out_of_range, &value);
    return static_cast<std::int32_t>(number);
}

}

}
