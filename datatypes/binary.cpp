// binary!: the byte layer: reading and writing bytes, the makers, the byte of a poked value, and the
// byte-wise comparison.

#include "datatypes/binary.h"

#include <algorithm>
#include <cstring>

#include "datatypes/binary_private.h"
#include "datatypes/compare.h"
#include "datatypes/integer.h"
#include "runtime/assert.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"

namespace xol::binary {

namespace detail {

// Makes room for `extra` more bytes past the tail. A total above memory::max_capacity raises
// no_memory. A buffer that already fits is returned as is. Otherwise it grows to twice its
// capacity or to the total needed, whichever is larger, capped at the maximum. For example,
// capacity 100, length 90 and extra 20 give 110 needed, so it grows to 200. Callers must go on
// with the returned buffer.
SeriesBuffer* reserve(NodeId id, std::uint64_t extra)
{
    SeriesBuffer* buffer = node::buffer(id);
    std::uint64_t const needed = std::uint64_t { buffer->tail - buffer->head } + extra;
    if (needed > memory::max_capacity) fire_error(err::internal::no_memory);
    if (buffer->tail + extra <= buffer->capacity) return buffer;
    std::uint64_t const doubled = std::uint64_t { buffer->capacity } * 2;
    return series::expand(id, std::min<std::uint64_t>(std::max(doubled, needed), memory::max_capacity));
}

}

namespace {

std::uint32_t clamped_index(Cell const& value, SeriesBuffer const* buffer)
{
    // word1 is the value's index. An index beyond the tail counts as the tail, so the length of
    // such a value reads as 0.
    return std::min(value.word1, buffer->tail - buffer->head);
}

}

// ---- Reading bytes ------------------------------------------------------------------------------------

std::uint32_t rs_length(Cell const& value)
{
    SeriesBuffer const* buffer = node::buffer(value.word2);
    return buffer->tail - buffer->head - clamped_index(value, buffer);
}

std::uint8_t* rs_head(Cell const& value)
{
    SeriesBuffer* buffer = node::buffer(value.word2);
    return reinterpret_cast<std::uint8_t*>(buffer->head_address()) + clamped_index(value, buffer);
}

// ---- Making binaries ----------------------------------------------------------------------------------

Cell make(std::uint32_t capacity)
{
    return cell::make(type_id, 0, series::alloc_bytes(capacity), 0);
}

Cell load(std::span<std::uint8_t const> bytes)
{
    // The capacity is exactly the byte count. memcpy is skipped for an empty span, whose data
    // pointer need not be valid.
    Cell const value = make(static_cast<std::uint32_t>(bytes.size()));
    SeriesBuffer* buffer = node::buffer(value.word2);
    if (!bytes.empty()) std::memcpy(buffer->head_address(), bytes.data(), bytes.size());
    buffer->tail = buffer->head + static_cast<std::uint32_t>(bytes.size());
    return value;
}

// ---- Writing bytes ------------------------------------------------------------------------------------

std::uint8_t* append_space(Cell const& value, std::uint32_t count)
{
    // The tail moves first. The caller fills the `count` bytes at the returned address.
    SeriesBuffer* buffer = detail::reserve(value.word2, count);
    auto* place = reinterpret_cast<std::uint8_t*>(buffer->tail_address());
    buffer->tail += count;
    return place;
}

void insert_bytes(Cell const& value, std::uint32_t offset, std::span<std::uint8_t const> bytes)
{
    // The value stays rooted while reserve may allocate.
    Rooted kept(value);
    auto const count = static_cast<std::uint32_t>(bytes.size());
    SeriesBuffer* buffer = detail::reserve(kept->word2, count);
    std::uint32_t const length = buffer->tail - buffer->head;
    // The index plus the offset is summed in 64 bits and clamped to the length, so the sum cannot
    // wrap. For example, length 5, index 3 and offset 4 give position 5: the bytes are appended.
    std::uint32_t const position
        = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t { kept->word1 } + offset, length));
    std::byte* place = buffer->head_address() + position;
    // Bytes from the position to the tail shift right by `count` before the new ones are copied
    // in.
    std::memmove(place + count, place, length - position);
    if (count != 0) std::memcpy(place, bytes.data(), count);
    buffer->tail += count;
}

void set_length(Cell const& value, std::uint32_t count)
{
    SeriesBuffer* buffer = node::buffer(value.word2);
    // The count runs from the value's clamped index, not from the head. The room must have been
    // reserved already.
    std::uint64_t const tail = std::uint64_t { buffer->head } + clamped_index(value, buffer) + count;
    XOL_ASSERT(tail <= buffer->capacity, "binary set_length past the capacity");
    buffer->tail = static_cast<std::uint32_t>(tail);
}

std::uint8_t byte_value(Cell const& value)
{
    TypeId const type = cell::type_of(value);
    if (type != type_ids::integer && type != type_ids::char_) fire_error(err::script::invalid_arg, &value);
    // The low 8 bits of word2 become the byte.
    return static_cast<std::uint8_t>(value.word2);
}

// ---- Comparing ----------------------------------------------------------------------------------------

std::int32_t compare_bytes(Cell const& binary, Cell const& other, CompareOp op, bool match)
{
    TypeId const other_type = cell::type_of(other);
    // Only binary! and text types compare; any other type answers compare_incomparable.
    if (other_type != type_id && !type_ids::is_text(other_type)) return compare_incomparable;
    // Same node and same index. The Same op asks only this.
    bool const same_place = binary.word2 == other.word2 && binary.word1 == other.word1;
    if (op == CompareOp::Same) return same_place ? 0 : 1;
    bool const equality = actions::is_equality(op);
    if (same_place && equality) return 0;

    SeriesBuffer* buffer2 = node::buffer(other.word2);
    std::uint32_t const unit2 = buffer2->unit();
    std::uint32_t const length1 = rs_length(binary);
    // The other side may be a string with wider units. Its index is clamped to its length, as
    // clamped_index does for the binary.
    std::uint32_t const index2 = std::min(other.word1, buffer2->length());
    std::uint32_t const length2 = buffer2->length() - index2;
    std::uint32_t compared = length2;
    // Match tests the other side as a prefix. An empty one always matches under equality, and a
    // binary shorter than it never matches.
    if (match) {
        if (length2 == 0) return equality ? 0 : 1;
        if (length1 < length2) return 1;
    } else if (length1 != length2) {
        if (equality) return 1;
        // Unequal lengths settle equality at once. Ordering compares the common part and lets the
        // length decide after it.
        compared = std::min(length1, length2);
    } else if (length1 == 0) {
        return 0;
    }

    std::uint8_t const* bytes1 = rs_head(binary);
    // The index is scaled by the unit size through its shift.
    std::byte const* units2 = buffer2->head_address() + (std::uint64_t { index2 } << buffer2->unit_shift());
    if (unit2 == 1) {
        int const order = compared == 0 ? 0 : std::memcmp(bytes1, units2, compared);
        if (order != 0) return equality ? 1 : order < 0 ? -1 : 1;
    } else {
        for (std::uint32_t i = 0; i < compared; ++i) {
            std::uint32_t unit = 0;
            // Each wider unit is read little-endian and compared with one byte. For example, byte
            // 0x41 equals unit 0x0041, and against 0x0141 it orders before.
            std::memcpy(&unit, units2 + std::uint64_t { i } * unit2, unit2); // little-endian units
            if (bytes1[i] != unit) return equality ? 1 : bytes1[i] < unit ? -1 : 1;
        }
    }
    if (match) return 0;
    if (equality) return 0;
    // An equal common part orders the shorter side first. For example, 2 bytes against 3 gives -1.
    return length1 < length2 ? -1 : length1 > length2 ? 1 : 0;
}

}
