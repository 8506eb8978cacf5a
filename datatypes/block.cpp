// block!: the runtime functions on cell series, the makers, make and to, compare and the path step.
// Everything that grows a buffer roots the cells it was given first, and takes cell addresses again after
// each allocation: a buffer may move at any allocation.

#include "datatypes/block.h"

#include <algorithm>
#include <cstring>

#include "datatypes/block_private.h"
#include "datatypes/compare.h"
#include "datatypes/datatype.h"
#include "datatypes/hash.h"
#include "datatypes/integer.h"
#include "datatypes/map.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/registry.h"
#include "datatypes/runtime_words.h"
#include "datatypes/symbol.h"
#include "datatypes/typeset.h"
#include "datatypes/unset.h"
#include "datatypes/vector.h"
#include "runtime/cycles.h"
#include "runtime/errors.h"
#include "runtime/services.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::block {

namespace detail {

// Module state; its scratch cell receives the block that make_at_from makes when the container
// cannot take a new cell, so each such call writes over the last one.
BlockState state;

// Makes room for `extra` more cells past the tail, returning at once when the capacity already
// holds them. The size asked for is the cells from head to tail plus the extra, doubled with
// `double_growth` when the double still fits the maximum. Example: 10 cells used and 4 more wanted
// asks for 14 cells, or 28 when doubling fits.
void reserve(NodeId node, std::uint64_t extra, bool double_growth)
{
    SeriesBuffer* buffer = node::buffer(node);
    if (std::uint64_t { buffer->tail } + extra * sizeof(Cell) <= buffer->capacity) return;
    std::uint64_t const needed = std::uint64_t { buffer->tail - buffer->head } + extra * sizeof(Cell);
    // Too large even without doubling: the no-memory error is raised before anything grows.
    if (needed > memory::max_capacity) fire_error(err::internal::no_memory);
    std::uint64_t const doubled = needed * 2;
    series::expand(node, double_growth && doubled <= memory::max_capacity ? doubled : needed);
}

// Shifts the cells from `place` to the tail up by `count` cells and moves the tail, leaving
// `count` cells at `place` that still hold their old contents for the caller to overwrite. `place`
// counts cells from the buffer's head, not from any value's index.
void open_gap(NodeId node, std::uint32_t place, std::uint32_t count, bool double_growth)
{
    RootedNode kept(node); // the growth may move the node itself
    reserve(node, count, double_growth);
    // The buffer address is taken again after the growth, through the rooted node.
    SeriesBuffer* buffer = node::buffer(*kept);
    std::byte* at = buffer->head_address() + std::size_t { place } * sizeof(Cell);
    // memmove because the source and destination ranges overlap whenever `count` is smaller than
    // the cells moved.
    std::memmove(at + std::size_t { count } * sizeof(Cell), at, static_cast<std::size_t>(buffer->tail_address() - at));
    buffer->tail += count * static_cast<std::uint32_t>(sizeof(Cell));
}

// Slides the cells after the `count` cells at `place` down over them and pulls the tail back.
// Nothing allocates and the capacity stays. The caller keeps place + count within the tail.
// Example: 5 cells and close_gap(node, 1, 2) move cells 3 and 4 to places 1 and 2, leaving 3
// cells.
void close_gap(NodeId node, std::uint32_t place, std::uint32_t count)
{
    SeriesBuffer* buffer = node::buffer(node);
    std::byte* at = buffer->head_address() + std::size_t { place } * sizeof(Cell);
    std::size_t const bytes = std::size_t { count } * sizeof(Cell);
    // The bytes moved are those from `at` to the tail less the closed ones.
    std::memmove(at, at + bytes, static_cast<std::size_t>(buffer->tail_address() - at) - bytes);
    buffer->tail -= static_cast<std::uint32_t>(bytes);
}

// True only when the typed compare action answers 0 for `op`.
bool compared_equal(Cell const& cell, Cell const& value, CompareOp op)
{
    return actions::compare_typed(cell, value, op) == 0;
}

// Reads the typeset's bits as 12 bytes starting at word 1, the highest bit of each byte first:
// type 10 tests bit 0x20 of byte 1.
bool typeset_has(Cell const& typeset, TypeId type)
{
    unsigned char bytes[12];
    std::memcpy(bytes, &typeset.word1, sizeof bytes);
    return (bytes[type >> 3] & (0x80u >> (type & 7))) != 0;
}

namespace {

// A type that copy-typed replaces by its copy in deep copies: the series, bitset!, object!, error!, map!.
bool is_copyable(TypeId type)
{
    return series::is_series_type(type) || type == type_ids::bitset || type == type_ids::object
        || type == type_ids::error || type == type_ids::map;
}

}

// Copies through the value's type's copy action with no part limit; a type without a copy action
// answers the value itself.
Cell copy_typed(Cell const& value, bool deep, Refinement types)
{
    auto const copy_slot = datatype::actions(cell::type_of(value)).copy;
    if (!copy_slot) return value;
    return copy_slot(value, nullptr, deep, types);
}

}

using namespace detail;

namespace {

// A value of `type` over `node` at index 0, with word 3 zero.
Cell make_value(TypeId type, NodeId node)
{
    return Cell { type, 0, node, 0 };
}

// Two blocks pushed on the cycle stack, dropped however the walk ends.
struct CyclePair {
    CyclePair(NodeId first, NodeId second)
    {
        cycles::push(first);
        cycles::push(second);
    }
    ~CyclePair() { cycles::drop(2); }
    CyclePair(CyclePair const&) = delete;
    CyclePair& operator=(CyclePair const&) = delete;
};

// Orders two cell series cell by cell from their positions. The same index and node answer equal
// without a walk. A first series already on the cycle stack means a nested walk has come back to
// it: equal when the second is there too, else -1.
std::int32_t compare_each(Cell const& value1, Cell const& value2, CompareOp op)
{
    bool const same = value1.word2 == value2.word2 && value1.word1 == value2.word1;
    // Not the same answers 1, as every equality code does.
    if (op == CompareOp::Same) return same ? 0 : 1;
    if (same) return 0;
    if (cycles::find(value1.word2)) return cycles::find(value2.word2) ? 0 : -1;
    std::uint32_t const length1 = rs_length_q(value1);
    std::uint32_t const length2 = rs_length_q(value2);
    if (length1 != length2 && actions::is_equality(op)) return 1; // same? answered above

    // Both nodes stay on the cycle stack while their cells are compared, so a block nested inside
    // itself stops at the check above.
    CyclePair const guard(value1.word2, value2.word2);
    std::uint32_t const start1 = position_of(value1);
    std::uint32_t const start2 = position_of(value2);
    std::int32_t answer = 0;
    // The walk ends at the first nonzero answer or at the shorter series' end.
    for (std::uint32_t i = 0; i < std::min(length1, length2) && answer == 0; ++i) {
        Cell const cell1 = cell_at(value1, start1 + i);
        Cell const cell2 = cell_at(value2, start2 + i);
        TypeId const type1 = cell::type_of(cell1);
        TypeId const type2 = cell::type_of(cell2);
        // Any word kind compares with any other word kind, and any number with any other number;
        // every other type mismatch ends the walk ordered by the type ids.
        if (type1 == type2 || (type_ids::is_all_word(type1) && type_ids::is_all_word(type2))
            || (type_ids::is_number(type1) && type_ids::is_number(type2)))
            answer = actions::compare_typed(cell1, cell2, op);
        else
            return type1 < type2 ? -1 : 1;
    }
    if (answer != 0) return answer;
    // All shared cells are equal, so the shorter comes first: [1 2] against [1 2 3] answers -1.
    return length1 < length2 ? -1 : length1 > length2 ? 1 : 0;
}

// The cell after the first word (word!, set-word!, lit-word!, get-word!) with the word's symbol (case-folded
// unless `case_sensitive`), or none! when absent or last.
Cell select_word(Cell const& block, Cell const& word, bool case_sensitive)
{
    // Case variants of a spelling share its canonical symbol.
    auto const key = [case_sensitive](SymbolId symbol) { return case_sensitive ? symbol : symbol::resolve(symbol); };
    SymbolId const wanted = key(word.word2);
    std::uint32_t const total = total_of(block);
    for (std::uint32_t i = position_of(block); i < total; ++i) {
        Cell const& cell = cell_at(block, i);
        TypeId const type = cell::type_of(cell);
        if (type_ids::is_plain_word(type) && key(cell.word2) == wanted)
            return i + 1 < total ? cell_at(block, i + 1) : none_value;
    }
    return none_value;
}

// A shallow copy of a cell series from its position, of `type`. May allocate.
Cell shallow_copy(Cell const& source, TypeId type)
{
    // clone pushes the new series on the value stack; its node is read before the pop and wrapped
    // at index 0 under `type`.
    Cell* cloned = clone(source, {});
    Cell result = make_value(type, cloned->word2);
    stack::pop(1);
    return result;
}

}

// ---- Runtime functions on cell series ------------------------------------------------------------------

void rs_set_tail_at(Cell const& value, std::uint32_t n)
{
    SeriesBuffer* buffer = buffer_of(value);
    // Only the capacity bounds n; moving the tail forward writes none of the cells it takes in.
    XOL_ASSERT(buffer->head + std::uint64_t { n } * sizeof(Cell) <= buffer->capacity, "block tail past the capacity");
    buffer->tail = buffer->head + n * static_cast<std::uint32_t>(sizeof(Cell));
}

Cell* rs_append(Cell const& block, Cell const& value)
{
    // The value is rooted and read back after the growth: it may lie in a buffer that the
    // allocation moves.
    Rooted kept(value);
    Cell* cell = series::append_cell_raw(block.word2);
    *cell = *kept;
    return cell;
}

void remove_last(Cell& block)
{
    SeriesBuffer* buffer = buffer_of(block);
    // An empty block is left as it is.
    if (buffer->tail == buffer->head) return;
    buffer->tail -= static_cast<std::uint32_t>(sizeof(Cell));
    // An index past the new tail is pulled back to it: a block of 3 at index 3 loses a cell and
    // its index becomes 2. Only this cell's index changes.
    if (block.word1 > buffer->length()) block.word1 = buffer->length();
}

void append_cells(Cell const& target, Cell const& source)
{
    Rooted kept_target(target);
    Rooted kept_source(source);
    std::uint32_t const count = rs_length_q(source);
    // The count is the source's cells from its index, taken before the growth.
    reserve(kept_target->word2, count, true);
    // Taken after the growth: appending a block to itself reads the cells from the new buffer.
    SeriesBuffer* into = buffer_of(*kept_target);
    std::memcpy(into->tail_cell(), rs_head(*kept_source), std::size_t { count } * sizeof(Cell));
    into->tail += count * static_cast<std::uint32_t>(sizeof(Cell));
}

void append_run(Cell const& target, Cell const* cells, std::uint32_t count)
{
    Rooted kept_target(target);
    reserve(kept_target->word2, count, true);
    SeriesBuffer* into = buffer_of(*kept_target);
    // The copy is skipped for an empty run; the tail still moves by zero.
    if (count > 0) std::memcpy(into->tail_cell(), cells, std::size_t { count } * sizeof(Cell));
    into->tail += count * static_cast<std::uint32_t>(sizeof(Cell));
}

bool remove_value(Cell const& block, Cell const& value, bool from_head)
{
    std::uint32_t const total = total_of(block);
    // Only the first match is removed.
    for (std::uint32_t i = from_head ? 0 : position_of(block); i < total; ++i) {
        if (search_equal(cell_at(block, i), value, CompareOp::FindEqual)) {
            close_gap(block.word2, i, 1);
            // The index itself is not moved. With index 2, a match at place 1 or 2 answers true
            // and a match at 3 answers false.
            return i <= block.word1;
        }
    }
    return false;
}

void insert_value(Cell& block, Cell const& value, InsertPlace where)
{
    bool const at_head = where.at_head;
    Rooted kept_value(value);
    Rooted kept_block(block);
    std::uint32_t const place = at_head ? 0 : position_of(block);
    // The length before the insert, which the hash table needs to know what moved.
    std::uint32_t const before = total_of(*kept_block);
    open_gap(kept_block->word2, place, 1, true);
    cell_at(*kept_block, place) = *kept_value;
    // The hash table hears that one cell arrived at `place` and none was replaced.
    hash_::replaced(*kept_block, place, 0, 1, before);
    // The index lands just after the new cell. At the head every cell shifted by one, so index 4
    // becomes 5. At the position, index 4 becomes 5 as well.
    if (where.advance) block.word1 = (at_head ? block.word1 : place) + 1;
}

Cell* clone(Cell const& value, CloneDepth depth)
{
    Rooted source(value);
    std::uint32_t const count = rs_length_q(value);
    // push_new makes room for at least one cell, so an empty source still gets a buffer.
    Cell* result = push_new(static_cast<std::int32_t>(count));
    cell::set_type(*result, cell::type_of(*source));
    SeriesBuffer* into = buffer_of(*result);
    // Of the source's flags, only the library bits carry over, less those that
    // series::dropped_flags names for them.
    into->flags |= buffer_of(*source)->flags & series_flags::library & ~series::dropped_flags(series_flags::library);
    std::memcpy(into->head_cell(), rs_head(*source), std::size_t { count } * sizeof(Cell));
    into->tail = into->head + count * static_cast<std::uint32_t>(sizeof(Cell));
    if (!depth.deep) return result;

    // The source stays on the cycle stack while its nested blocks are cloned.
    CycleEntry const guard(source->word2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Read as a copy and written back by index: the nested clone allocates and may move the
        // result's buffer.
        Cell const nested = cell_at(*result, i);
        TypeId const type = cell::type_of(nested);
        // A plain deep clone copies only block! cells; with any_block it copies every cell series
        // except hash!.
        if (type != type_ids::block && !(depth.any_block && is_any_block(type) && type != type_ids::hash)) continue;
        Cell* copied = clone(nested, depth);
        // The nested clone keeps the nested cell's header: its type and its new-line marker.
        cell_at(*result, i) = Cell { nested.header, 0, copied->word2, 0 };
        // Each nested clone was pushed on the value stack; its node now lives in the outer result,
        // so the stack cell is dropped.
        stack::pop(1);
    }
    return result;
}

void find_type(
    Cell const& block, std::uint32_t first, std::uint32_t end, std::uint32_t step, bool deep, Cell const& types)
{
    Rooted kept(block);
    Rooted kept_types(types);
    bool const is_datatype = cell::type_of(types) == type_ids::datatype;
    // The length is read again each step, after copies that allocate.
    for (std::uint32_t i = first; i < end && i < total_of(*kept); i += step) {
        Cell const cell = cell_at(*kept, i);
        TypeId const type = cell::type_of(cell);
        // A datatype! matches one type exactly; otherwise the typeset's bit for the cell's type
        // decides.
        bool const matches = is_datatype ? type == datatype::get(*kept_types) : typeset_has(*kept_types, type);
        if (!matches || !is_copyable(type)) continue;
        Cell const copied = copy_typed(cell, deep, &*kept_types);
        // Written by index, since the copy may have moved the buffer.
        cell_at(*kept, i) = copied;
    }
}

void clear_cells_bit30(NodeId node)
{
    SeriesBuffer* buffer = node::buffer(node);
    // Walks the whole buffer from head to tail, whatever any value's index is.
    for (Cell* cell = buffer->head_cell(); cell < buffer->tail_cell(); ++cell) cell::clear_new_line(*cell);
}

// ---- Value makers --------------------------------------------------------------------------------------

void make_at(Cell& cell, std::int32_t n)
{
    cell = unset_value; // a collection during the allocation sees no half-made value
    NodeId const node = series::alloc_cells(static_cast<std::uint64_t>(std::max(n, 1)));
    // The new block has the block! type; callers that want another cell-series type set it
    // afterwards.
    cell = make_value(type_id, node);
}

void make_at_sized(Cell& cell, std::int32_t n, bool on_heap)
{
    cell = unset_value;
    std::uint64_t const count = static_cast<std::uint64_t>(std::max(n, 1));
    NodeId const node = on_heap ? series::alloc_on_heap(count, sizeof(Cell)) : series::alloc_cells_unset(count);
    cell = make_value(type_id, node);
}

Cell* make_at_from(Cell const& container, std::int32_t n)
{
    TypeId const type = cell::type_of(container);
    if (!is_any_block(type) && type != type_ids::map) {
        // The answer is the scratch cell's address, which the next such call writes over.
        make_at(state.scratch, n);
        return &state.scratch;
    }
    // The block is made in a rooted cell and then appended, because the container's buffer may
    // move during either allocation. The answer points into the container's buffer.
    Rooted kept_container(container);
    Rooted made(unset_value);
    make_at(*made, n);
    return rs_append(*kept_container, *made);
}

void make_from_run(Cell& target, Cell const* cells, std::uint32_t count, TypeId type)
{
    target = unset_value;
    // At least one cell is allocated even for an empty run; the tail is set to `count` cells.
    NodeId const node = series::alloc_cells(std::max<std::uint32_t>(count, 1));
    SeriesBuffer* buffer = node::buffer(node);
    if (count > 0) std::memcpy(buffer->head_cell(), cells, std::size_t { count } * sizeof(Cell));
    buffer->tail = buffer->head + count * static_cast<std::uint32_t>(sizeof(Cell));
    target = make_value(type, node);
}

Cell* push_new(std::int32_t n)
{
    // The stack cell reads unset! until make_at fills it, so a collection during the allocation
    // finds a complete cell.
    Cell* pushed = stack::push(unset_value);
    make_at(*pushed, n);
    return pushed;
}

// ---- Actions -------------------------------------------------------------------------------------------

namespace {

// An object's body (set-words and values, as reflect answers it) as a value of `type`. May allocate.
Cell object_body(Cell const& object, TypeId type)
{
    // reflect answers the body as a new value, which is then retyped to the target type.
    Cell body = object::reflect(object, words::symbol_of(words::Symbol::body));
    cell::set_type(body, type);
    return body;
}

// Dispatches on the spec's type. Any cell series is copied shallowly from its position. A number
// makes an empty block with room for that many cells. object!, vector! and map! give their
// contents. Anything else raises bad-make-arg naming the target datatype and the spec.
Cell make(Cell const&, Cell const& spec, TypeId type)
{
    TypeId const spec_type = cell::type_of(spec);
    if (is_any_block(spec_type)) return shallow_copy(spec, type);
    if (spec_type == type_ids::integer || spec_type == type_ids::float_) {
        Cell made;
        // A float! spec is converted by to_int_checked before it sizes the block.
        make_at(made, number::to_int_checked(spec));
        cell::set_type(made, type);
        return made;
    }
    if (spec_type == type_ids::object) return object_body(spec, type);
    if (spec_type == type_ids::vector) {
        Cell made = vector::to_block(spec);
        cell::set_type(made, type);
        return made;
    }
    if (spec_type == type_ids::map) {
        Cell made = map::body_of(spec);
        cell::set_type(made, type);
        return made;
    }
    Cell const made_type = datatype::make(type);
    fire_error(err::script::bad_make_arg, &made_type, &spec);
}

}

// Differs from make in three ways: a string! is loaded, a typeset! becomes its type names, and any
// other value becomes the only cell of a new block.
Cell to(Cell const&, Cell const& spec, TypeId type)
{
    TypeId const spec_type = cell::type_of(spec);
    if (is_any_block(spec_type)) return shallow_copy(spec, type);
    if (spec_type == type_ids::string) {
        // The loaded block stays rooted while its type is changed.
        Rooted loaded(services.load_all(spec));
        cell::set_type(*loaded, type);
        return *loaded;
    }
    if (spec_type == type_ids::object) return object_body(spec, type);
    if (spec_type == type_ids::typeset) {
        Rooted names(unset_value);
        typeset::to_block(spec, *names);
        cell::set_type(*names, type);
        return *names;
    }
    if (spec_type == type_ids::vector) {
        Cell made = vector::to_block(spec);
        cell::set_type(made, type);
        return made;
    }
    if (spec_type == type_ids::map) {
        Cell made = map::body_of(spec);
        cell::set_type(made, type);
        return made;
    }
    // A plain value is wrapped: to block! 5 answers [5]. The value is rooted because make_at
    // allocates.
    Rooted value(spec);
    Cell made;
    make_at(made, 1);
    Rooted result(made);
    rs_append(*result, *value);
    cell::set_type(*result, type);
    return *result;
}

namespace {

// Values of different types are incomparable, except path! against lit-path! under the two path
// find codes.
std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    TypeId const type1 = cell::type_of(value1);
    TypeId const type2 = cell::type_of(value2);
    if (type1 != type2) {
        bool const path_pair = (type1 == type_ids::path && type2 == type_ids::lit_path)
            || (type1 == type_ids::lit_path && type2 == type_ids::path);
        bool const path_codes = op == CompareOp::FindPathEqual || op == CompareOp::FindStrictPathEqual;
        if (!path_pair || !path_codes) return compare_incomparable;
    }
    return compare_each(value1, value2, op);
}

}

Cell eval_path(PathStep const& step)
{
    TypeActions const& slots = datatype::actions(cell::type_of(step.value));
    // An integer! selector picks, or pokes when a new value is given, through the value type's own
    // actions.
    if (cell::type_of(step.element) == type_ids::integer) {
        std::int32_t const index = integer::get(step.element);
        if (!step.new_value) return slots.pick(step.value, index, step.element);
        return slots.poke(step.value, index, step.element, *step.new_value);
    }
    FindOptions options {};
    options.case_sensitive = step.case_sensitive;
    if (!step.new_value) {
        // A word! on anything but a hash! is looked up by select_word; every other selector goes
        // to the type's select with /only.
        if (cell::type_of(step.element) == type_ids::word && cell::type_of(step.value) != type_ids::hash)
            return select_word(step.value, step.element, step.case_sensitive);
        options.only = true;
        return slots.select(step.value, step.element, options);
    }
    Rooted value(step.value);
    Rooted element(step.element);
    Rooted new_value(*step.new_value);
    // Setting uses find whatever the selector's kind is, honouring the case option.
    Cell const found = slots.find(*value, *element, options);
    if (cell::type_of(found) == type_ids::none)
        fire_error(err::script::bad_path_set, step.path ? step.path : &*value, &*element);
    Cell const second = integer::make(2);
    // The found position's second cell follows the key, so poke at 2 writes there: for blk: [key
    // 1], blk/key: 5 gives [key 5].
    return datatype::actions(cell::type_of(found)).poke(found, 2, second, *new_value);
}

// block! is registered under series!; append and insert share one action, which its `append` flag
// tells apart.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = series::type_id,
    .name = "block!",
    .actions = {
        .make = make,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .append = insert,
        .change = change,
        .copy = copy,
        .find = find,
        .insert = insert,
        .put = put,
        .select = select,
        .sort = sort,
        .swap = swap,
        .take = take,
        .trim = trim,
    },
};

}
