// block!: the series of value cells, code and data of the language. Besides its actions this module holds
// the runtime functions on cell series that the whole runtime uses (rs_head, rs_append, insert_value...),
// and the makers. paren!, the path types and hash! have the same cell and inherit most of it.
// A block value: word 1 the index in cells, word 2 the node of a buffer of 16-byte units, word 3 0 (a
// hash! keeps its table there); header bit 30 the new-line marker, which mold honours.
//
// Addresses answered here point into a series buffer: they are valid until the next call that may allocate.
#pragma once

#include <cstdint>

#include "datatypes/action_table.h"
#include "datatypes/series.h"

namespace xol::block {

inline constexpr TypeId type_id = type_ids::block;

// The block family (block!, paren!, hash!) and the path family: the types whose buffers hold cells.
inline bool is_any_block(TypeId type)
{
    return series::is_cell_series(type);
}

// Runtime functions on cell series. The position is head + index cells.

// Cells from the index to the tail; 0 when the index lies past the tail.
inline std::uint32_t rs_length_q(Cell const& value)
{
    return series::length_of(value);
}
// The cell at the position; an index past the tail reads as the tail.
inline Cell* rs_head(Cell const& value)
{
    SeriesBuffer* buffer = series::buffer_of(value);
    std::uint32_t const total = buffer->cell_count();
    return buffer->head_cell() + (value.word1 < total ? value.word1 : total);
}
// Just past the last cell.
inline Cell* rs_tail(Cell const& value)
{
    return series::buffer_of(value)->tail_cell();
}
inline bool rs_tail_q(Cell const& value)
{
    return series::rs_tail_q(value);
}
// Cell n counted from the head, not from the index.
inline Cell* rs_abs_at(Cell const& value, std::uint32_t n)
{
    return series::buffer_of(value)->head_cell() + n;
}
// The n-th cell from the position (1 the first), as pick reads a block's item; nullptr for an n outside
// the cells (pick's own cases: none, or a count back from the position).
inline Cell* item_at(Cell const& value, std::int32_t n)
{
    SeriesBuffer* const buffer = series::buffer_of(value);
    std::uint64_t const place = std::uint64_t { value.word1 } + static_cast<std::uint32_t>(n) - 1;
    return n >= 1 && place < buffer->cell_count() ? buffer->head_cell() + place : nullptr;
}
// tail := head + n cells.
void rs_set_tail_at(Cell const& value, std::uint32_t n);
// Appends a copy of `value` at the tail and answers the new cell. May allocate.
Cell* rs_append(Cell const& block, Cell const& value);
// Drops the last cell; an index that would lie past the new tail moves to it.
void remove_last(Cell& block);
// Appends a copy of each cell of `source` from its index. May allocate.
void append_cells(Cell const& target, Cell const& source);
// Appends copies of `count` cells that do not lie in a series buffer (the value stack, a C++ array).
// May allocate.
void append_run(Cell const& target, Cell const* cells, std::uint32_t count);
// Removes the first cell equal to `value` (from the head with `from_head`); answers whether the removed cell
// stood at or before the block's position.
bool remove_value(Cell const& block, Cell const& value, bool from_head);
// Inserts a copy of `value` at the position (at the head with `at_head`); with `advance` the index moves past
// it. `block` itself is written after the buffer grows: it must not lie in a series buffer. May allocate.
struct InsertPlace {
    bool advance = false; // the block's index moves past the new value
    bool at_head = false; // at the head rather than at the index
};
void insert_value(Cell& block, Cell const& value, InsertPlace place);
// A new series of the source's type pushed on the value stack, holding copies of its cells from the position
// (room for at least one cell); `deep` clones nested block! cells, with `any_block` paren! and path cells too.
// Answers the stack cell. May allocate.
struct CloneDepth {
    bool deep = false; // nested block! cells are cloned too
    bool any_block = false; // and, when deep, paren! and path cells
};
Cell* clone(Cell const& value, CloneDepth depth);
// Replaces each `step`-th cell from `first` to `end` whose type is the datatype! or is in the typeset!
// `types`, and that is a series, bitset!, object!, error! or map!, by its copy. Cells are given as indexes
// into `block`'s buffer because copying allocates. May allocate.
void find_type(
    Cell const& block, std::uint32_t first, std::uint32_t end, std::uint32_t step, bool deep, Cell const& types);
// Clears the new-line marker of every cell of the buffer.
void clear_cells_bit30(NodeId);

// Value makers.

// An empty block! (index 0) with room for n cells (below 1 counts as 1). The cell reads unset! while the
// buffer is allocated. May allocate.
void make_at(Cell& cell, std::int32_t n);
// As make_at; `on_heap` puts the buffer on the tracked heap, outside the collector's frames (the runtime's
// root blocks), otherwise every cell of the capacity starts unset!. May allocate.
void make_at_sized(Cell& cell, std::int32_t n, bool on_heap);
// An empty block in a new cell appended to `container` when that is a cell series or a map!, else in the
// module's scratch cell. May allocate.
Cell* make_at_from(Cell const& container, std::int32_t n);
// A new series of `type` in `target` holding copies of `count` cells that do not lie in a series buffer.
// May allocate.
void make_from_run(Cell& target, Cell const* cells, std::uint32_t count, TypeId type);
Cell* push_new(std::int32_t n); // 0 counts as 1. May allocate.

// Actions, for the types that inherit them and for the interpreter.
Cell to(Cell const& prototype, Cell const& spec, TypeId type);
std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit);
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit);
// The cells of a block or paren! from its position, with their new-line markers and indentation.
std::int32_t mold_each(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit);
Cell eval_path(PathStep const& step);
// The commonest append, done at once: one value (a block's cells go the long way unless `only`) at the
// tail of a block with room for it and no owner or index to hear of it. Nothing allocates. Answers false,
// having done nothing, for any other; insert then does the work.
bool append_in_room(Cell const& series, Cell const& value, bool only);
Cell insert(Cell const& series, Cell const& value, std::int32_t part, bool only, std::int32_t dup, bool append);
Cell change(Cell const& series, Cell const& value, std::int32_t part, bool only, std::int32_t dup);
Cell copy(Cell const& value, Refinement part, bool deep, Refinement types);
Cell find(Cell const& series, Cell const& value, FindOptions const&);
Cell select(Cell const& series, Cell const& value, FindOptions const&);
Cell put(Cell const& series, Cell const& key, Cell const& value, bool case_sensitive);
Cell sort(Cell const& series, SortOptions const&);

Cell swap(Cell const& series1, Cell const& series2);
Cell take(Cell const& series, Refinement part, bool deep, bool last);
Cell trim(Cell const& series, TrimOptions const&);
// unique, union, intersect, exclude and difference on cell series: records of /skip cells compared by their
// first cell; `second` is null for unique. The answer has the first argument's type. May allocate.
Cell do_set_op(Cell const& first, Cell const* second, bool case_sensitive, Refinement skip, MathOp op);

extern DatatypeRecord const record;

}
