// native! and action!: make with its shape check, reflect, form, mold and compare.

#include "datatypes/native.h"

#include <cstring>

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/integer.h"
#include "datatypes/none.h"
#include "datatypes/runtime_words.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/typeset.h"
#include "datatypes/unset.h"
#include "runtime/collector.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::native {

namespace {

// The built-in shapes: one cell per natives-table slot, then one per action, each none! until its entry
// registers a block of pairs [kind typeset]: the argument's word (its type is the kind) and the typeset
// it accepts, or the refinement and none!.
struct NativeState {
    Cell shapes = none_value;
};
NativeState state;

// Native entries take slots 0 to table_size - 1 and action entries follow them, so native index 1
// maps to slot 0 and action index 1 to slot 120. Nothing here checks the range, so callers must
// check the index first.
constexpr std::uint32_t shape_slot(TypeId type, std::int32_t index)
{
    return static_cast<std::uint32_t>(type == type_ids::native ? index - 1 : table_size + index - 1);
}

// Any type other than native! counts as the action table.
std::int32_t table_size_of(TypeId type)
{
    return type == type_ids::native ? table_size : action_table_size;
}

// These three word kinds are the argument kinds; refinements are handled apart.
bool is_argument_word(TypeId type)
{
    return type == type_ids::word || type == type_ids::lit_word || type == type_ids::get_word;
}

// Reads from the head of the buffer, not from the block's position in word 1, so the loops here
// pass absolute indexes and must keep them below total_of.
Cell cell_at(Cell const& block, std::uint32_t i)
{
    return node::buffer(block.word2)->head_cell()[i];
}
// The end bound for the absolute indexes that cell_at takes.
std::uint32_t total_of(Cell const& block)
{
    return node::buffer(block.word2)->length();
}

// The shape of a spec: for each argument its word and typeset, for each refinement the refinement and
// none!, up to /local. Doc strings, attribute blocks and `return:` with its block leave no trace. May
// allocate.
Cell describe(Cell const& given_spec)
{
    // The spec and the shape are rooted because appending and building typesets may allocate.
    Rooted spec(given_spec);
    Rooted shape(*block::push_new(8));
    // push_new leaves the new block on the stack; it is popped once the rooted holder keeps it.
    stack::pop(1);
    // Refinements are compared through their resolved symbols, so any refinement that resolves to
    // /local ends the shape.
    SymbolId const local = symbol::resolve(words::refinement_of(words::RefinementWord::local).word2);
    // Starts at the spec's own position in word 1, not at the head of its buffer.
    for (std::uint32_t i = spec->word1; i < total_of(*spec); ++i) {
        Rooted item(cell_at(*spec, i));
        TypeId const type = cell::type_of(*item);
        if (is_argument_word(type)) {
            Cell entry = *item;
            // The shape keeps the word's kind and name but not its layout, so the new-line mark is
            // cleared.
            cell::clear_new_line(entry);
            block::rs_append(*shape, entry);
            if (i + 1 < total_of(*spec) && cell::type_of(cell_at(*spec, i + 1)) == type_ids::block) {
                Rooted types(cell_at(*spec, i + 1));
                // The block right after an argument word is its type block; it is consumed so it
                // is not read as an item.
                typeset::make_from_block(*shape, *types);
                ++i;
            } else {
                // With no type block, the argument gets the default typeset.
                typeset::make_default(*shape);
            }
        } else if (type == type_ids::refinement) {
            if (symbol::resolve(item->word2) == local) break;
            block::rs_append(*shape, *item);
            // The none! placeholder keeps every entry two cells wide, so the checks can step by
            // two.
            block::rs_append(*shape, none_value);
        } else if (type == type_ids::set_word) {
            // Any other item, such as a doc string or an attribute block, falls through with no
            // trace.
            ++i; // return: and its type block
        }
    }
    return *shape;
}

// Every type the made spec accepts, the built-in one accepts too.
bool is_subset(Cell const& made, Cell const& builtin)
{
    // Each of the three words holds a mask of type bits. Any bit set in the made typeset but clear
    // in the built-in one makes the result nonzero, and the answer is false.
    return (made.word1 & ~builtin.word1) == 0 && (made.word2 & ~builtin.word2) == 0
        && (made.word3 & ~builtin.word3) == 0;
}

// What an argument without a type block accepts: every type but unset!.
Cell default_types()
{
    // Sets all 96 type bits, then clears the bit of unset!.
    Cell accepted = Cell { type_ids::typeset, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
    std::uint8_t bytes[12];
    std::memcpy(bytes, &accepted.word1, sizeof bytes);
    // Bits run from the high bit of each byte: a type id of 10, for example, would use byte 1 and
    // mask 0x20. This layout must agree with typeset::set_bit, or is_subset would compare
    // mismatched bits against the built-in shapes.
    bytes[type_ids::unset >> 3]
        = static_cast<std::uint8_t>(bytes[type_ids::unset >> 3] & ~(0x80u >> (type_ids::unset & 7)));
    std::memcpy(&accepted.word1, bytes, sizeof bytes);
    return accepted;
}

// The typeset a type block names, read without evaluating: datatypes, typesets and words whose global
// value is one of them; nested blocks are skipped. False for anything else.
bool plain_types(Cell const& types, Cell& result)
{
    // Starts empty, so a type block with no entries accepts nothing.
    result = typeset::make();
    for (std::uint32_t i = 0; i < total_of(types); ++i) {
        Cell value = cell_at(types, i);
        if (cell::type_of(value) == type_ids::word) {
            // Looks the word up in the global context without regard to case; an unknown word
            // makes the block unreadable.
            std::int32_t const slot = context::find_word(context::global(), value.word2, true);
            if (slot < 0) return false;
            // The word is replaced by its global value, which must then be a datatype or a typeset
            // like any literal entry.
            value = *context::values_at(context::global(), static_cast<std::uint32_t>(slot));
        }
        if (cell::type_of(value) == type_ids::datatype) {
            // The datatype's type id sits in the low byte of word 1.
            typeset::set_bit(result, value.word1 & 0xFF);
        } else if (cell::type_of(value) == type_ids::typeset) {
            result.word1 |= value.word1;
            result.word2 |= value.word2;
            result.word3 |= value.word3;
        } else if (cell::type_of(value) != type_ids::block) {
            return false;
        }
    }
    return true;
}

}

bool matches_builtin(Cell const& spec, TypeId type, std::int32_t index)
{
    // The index is not range-checked here, so it must lie within the table.
    Cell const builtin_shape = cell_at(state.shapes, shape_slot(type, index));
    if (cell::type_of(builtin_shape) != type_ids::block) return true; // no built-in entry to protect
    Rooted builtin(builtin_shape);
    // describe may allocate, and it raises on a type block that names no type.
    Rooted made(describe(spec));
    // An equal cell count means the same number of entries.
    if (total_of(*made) != total_of(*builtin)) return false;
    for (std::uint32_t i = 0; i < total_of(*made); i += 2) {
        // Only kinds and order are compared, not names: an argument word where the built-in has a
        // refinement fails, but renaming an argument does not.
        if (cell::type_of(cell_at(*made, i)) != cell::type_of(cell_at(*builtin, i))) return false;
        Cell const accepted = cell_at(*made, i + 1);
        // Refinement entries hold none!, so they skip the type check.
        if (cell::type_of(accepted) == type_ids::typeset && !is_subset(accepted, cell_at(*builtin, i + 1)))
            return false;
    }
    return true;
}

bool loadable_q(TypeId type, std::int32_t index, Cell const& spec)
{
    // The index is checked first so that shape_slot stays inside the block.
    if (index < 1 || index > table_size_of(type)) return false;
    Cell const builtin = cell_at(state.shapes, shape_slot(type, index));
    // Unlike matches_builtin, an entry with no built-in shape answers false here.
    if (cell::type_of(builtin) != type_ids::block) return false;
    SymbolId const local = symbol::resolve(words::refinement_of(words::RefinementWord::local).word2);
    std::uint32_t entry = 0;
    std::uint32_t const entries = total_of(builtin);
    // Walks the spec directly instead of calling describe, so nothing allocates or raises.
    for (std::uint32_t i = spec.word1; i < total_of(spec); ++i) {
        Cell const item = cell_at(spec, i);
        TypeId const kind = cell::type_of(item);
        if (kind == type_ids::set_word) {
            ++i; // return: and its type block
            continue;
        }
        if (kind == type_ids::refinement && symbol::resolve(item.word2) == local) break;
        // Doc strings, attribute blocks and other items are skipped, as in describe.
        if (!is_argument_word(kind) && kind != type_ids::refinement) continue;
        // Fails when the spec has more entries than the built-in shape or an entry of a different
        // kind.
        if (entry >= entries || cell::type_of(cell_at(builtin, entry)) != kind) return false;
        if (kind != type_ids::refinement) {
            Cell accepted = typeset::make();
            if (i + 1 < total_of(spec) && cell::type_of(cell_at(spec, i + 1)) == type_ids::block) {
                // A type block that plain_types cannot read makes the answer false.
                if (!plain_types(cell_at(spec, i + 1), accepted)) return false;
                ++i;
            } else {
                accepted = default_types();
            }
            if (!is_subset(accepted, cell_at(builtin, entry + 1))) return false;
        }
        entry += 2;
    }
    // A spec with fewer entries than the built-in shape leaves entry short and answers false.
    return entry == entries;
}

void init()
{
    state = NativeState {};
    // The collector root is the field's address, so the block assigned to it below stays
    // reachable.
    gc::add_root(&state.shapes);
    std::uint32_t const slots = static_cast<std::uint32_t>(table_size + action_table_size);
    // Makes an empty block at position 0 with room for every slot of both tables.
    Rooted shapes(cell::make(type_ids::block, 0, series::alloc_cells(slots), 0));
    // Every slot starts as none!, which means the entry has no built-in shape yet.
    for (std::uint32_t i = 0; i < slots; ++i) block::rs_append(*shapes, none_value);
    state.shapes = *shapes;
}

void set_builtin_shape(TypeId type, std::int32_t index, Cell const& spec)
{
    // describe runs before the write, so if the spec raises, the slot stays none!.
    Cell const shape = describe(spec);
    // Writes straight into the buffer; the index must be in range because shape_slot does not
    // check it.
    node::buffer(state.shapes.word2)->head_cell()[shape_slot(type, index)] = shape;
}

Cell make_value(TypeId type, Cell const& given_spec, std::int32_t index, bool loaded)
{
    Rooted spec(given_spec);
    // The two-cell record is rooted while the context is built, since building it allocates.
    RootedNode native_record(series::alloc_cells(2));
    // The context holds the words of the spec and is made as a function context on the stack.
    NodeId const context = context::make_from_spec(*spec, { .on_stack = true }, context::Kind::Function);
    SeriesBuffer* buffer = node::buffer(*native_record);
    buffer->head_cell()[0] = context::cell_of(context);
    buffer->head_cell()[1] = loaded ? unset_value : none_value;
    // The tail is set by hand to mark both cells as used.
    buffer->tail = buffer->head + 2 * static_cast<std::uint32_t>(sizeof(Cell));
    // Word 1 stores the index 0-based, so index 1 becomes 0. Word 2 shares the spec's node.
    return Cell { type, static_cast<std::uint32_t>(index - 1), spec->word2, *native_record };
}

namespace {

// The argument: a block of exactly a spec block and an index into the table.
Cell make(Cell const& prototype, Cell const& given, TypeId type)
{
    Rooted argument(given);
    Rooted kept_prototype(prototype);
    auto const refuse = [&]() { fire_error(err::script::bad_make_arg, &*kept_prototype, &*argument); };
    // Anything but a block of exactly two values is refused.
    if (cell::type_of(*argument) != type_ids::block || block::rs_length_q(*argument) != 2) refuse();
    Rooted spec(block::rs_head(*argument)[0]);
    Cell const index_value = block::rs_head(*argument)[1];
    if (cell::type_of(*spec) != type_ids::block || cell::type_of(index_value) != type_ids::integer) refuse();
    std::int32_t const index = integer::get(index_value);
    // The index must lie within the table of the type being made, 1-based.
    if (index < 1 || index > table_size_of(type)) refuse();
    // No shape check is made here; matches_builtin is not called.
    return make_value(type, *spec, index, false);
}

// action! and op! inherit it.
Cell reflect(Cell const& value, SymbolId field)
{
    SymbolId const name = symbol::resolve(field);
    // The spec is returned as a block at position 0 of the shared spec node.
    if (name == symbol::resolve(words::symbol_of(words::Symbol::spec)))
        return cell::make(type_ids::block, 0, value.word2, 0);
    // Any field other than spec and body raises not-done.
    if (name != symbol::resolve(words::symbol_of(words::Symbol::body))) fire_error(err::internal::not_done);
    if (cell::type_of(value) == type_ids::op) {
        // Bits 16 to 23 of an op!'s header hold the type it wraps; when that is a context
        // function, body answers that function's body.
        TypeId const wrapped = static_cast<TypeId>((value.header >> 16) & 0xFF);
        if (type_ids::is_context_function(wrapped)) return function::record_cell(value, function::body_cell);
    }
    // For other values, body is the 1-based table index: word 1 holding 4 answers 5.
    return integer::make(index_of(value));
}

std::int32_t form(Cell const&, Cell& buffer, Refinement, std::int32_t limit)
{
    // The value is ignored: every native forms as the same text.
    return string::append_ascii(buffer, "?native?", limit);
}

// The spec keeps its own brackets inside the outer ones: "make native! [[...]]".
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    Rooted kept(value);
    limit = string::append_ascii(
        buffer, cell::type_of(*kept) == type_ids::action ? "make action! [" : "make native! [", limit);
    // The spec is molded from position 0 of its node, with its own brackets.
    limit = block::mold(cell::make(type_ids::block, 0, kept->word2, 0), buffer, options, limit);
    return string::append_ascii(buffer, "]", limit);
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // A native! and an action! never compare as equal, even when their indexes match.
    if (cell::type_of(value2) != cell::type_of(value1)) return compare_incomparable;
    // Only the 0-based indexes are compared; the specs take no part.
    return function::compare_identities(value1.word1, value2.word1, op);
}

std::int32_t form_action(Cell const&, Cell& buffer, Refinement, std::int32_t limit)
{
    return string::append_ascii(buffer, "?action?", limit);
}

}

constexpr DatatypeRecord record {
    .id = type_id,
    .parent = no_parent,
    .name = "native!",
    .actions = {
        .make = make,
        .reflect = reflect,
        .form = form,
        .mold = mold,
        .compare = compare,
    },
};

}

namespace xol::action {

// No reflect of its own is listed; the other actions come from native!, with form_action giving
// its own text.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::native,
    .name = "action!",
    .actions = {
        .make = native::make,
        .form = native::form_action,
        .mold = native::mold,
        .compare = native::compare,
    },
};

}
