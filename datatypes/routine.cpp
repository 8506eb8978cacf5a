// routine!: the maker, the argument count, form, mold and compare.

#include "datatypes/routine.h"

#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/function.h"
#include "datatypes/integer.h"
#include "datatypes/none.h"
#include "datatypes/string.h"
#include "datatypes/typed_actions.h"
#include "datatypes/unset.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/series.h"
#include "runtime/stack.h"

namespace xol::routine {

namespace {

// Scans from the spec's head cell to its tail, whatever the spec's index, and counts only word!
// cells: [a [integer!] b] gives 2, because the block is skipped.
std::uint32_t count_words(NodeId spec)
{
    SeriesBuffer* buffer = node::buffer(spec);
    std::uint32_t count = 0;
    for (Cell const* item = buffer->head_cell(); item < buffer->tail_cell(); ++item)
        if (cell::type_of(*item) == type_ids::word) ++count;
    return count;
}

// The count has five bits under the new-line marker: a larger one would spill into it, so it is refused.
void set_arg_count(Cell& routine)
{
    std::uint32_t const count = count_words(routine.word2);
    // A spec of 32 words exceeds the 31 that five bits can hold, so the error fires here with 32
    // as its argument.
    if (count > max_arg_count) {
        Cell const count_value = integer::make(static_cast<std::int32_t>(count));
        fire_error(err::internal::limit_hit, &count_value);
    }
    // Clears bits 25 to 29 and writes the count there, keeping the type and flag bits: a count of
    // 3 adds 0x06000000.
    routine.header = (routine.header & ~(arg_count_mask << arg_count_shift)) | (count << arg_count_shift);
}

}

// Spec and body are rooted before anything is allocated, because the context and the record below
// may allocate.
Cell* make(Cell const& given_spec, Cell const& given_body, std::int32_t entry, std::int32_t result_type, bool variant)
{
    Rooted spec(given_spec);
    Rooted body(given_body);
    // A scratch cell that holds only the type id in its header and the spec node in word 2, enough
    // for set_arg_count to count and write the header bits.
    Cell counted { type_id, 0, spec->word2, 0 };
    set_arg_count(counted); // before anything is made: a refused spec leaves nothing behind
    // The context stays rooted while the record is allocated, since it is referenced only from
    // this local until the push.
    RootedNode context(context::make_from_spec(*spec, { .on_stack = true }, context::Kind::Function));
    NodeId const routine_record = series::alloc_cells(function::record_size);
    SeriesBuffer* buffer = node::buffer(routine_record);
    Cell* cells = buffer->head_cell();
    cells[function::body_cell] = *body;
    cells[1] = unset_value;
    cells[function::compiled_entry_cell] = integer::make(entry);
    cells[function::op_value_cell] = unset_value;
    cells[function::second_entry_cell] = integer::make(result_type);
    // Setting the tail marks all record_size cells as in use.
    buffer->tail = buffer->head + function::record_size * static_cast<std::uint32_t>(sizeof(Cell));
    // The variant flag 0x8000 sits below the count bits and is ORed in after counting.
    std::uint32_t const header = counted.header | (variant ? variant_flag : 0);
    return stack::push(Cell { header, *context, spec->word2, routine_record });
}

namespace {

// The value is ignored: every routine forms as the same fixed text, and the answer is the
// remaining limit.
std::int32_t form(Cell const&, Cell& buffer, Refinement, std::int32_t limit)
{
    return string::append_ascii(buffer, "?routine?", limit);
}

// A body that is no block follows a space, molded as any value: "routine [a] none".
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    // Kept rooted because appending to the buffer may allocate; the body is read through the
    // rooted copy only after the spec has been molded.
    Rooted kept(value);
    limit = string::append_ascii(buffer, "routine ", limit);
    limit = block::mold(function::spec_block(*kept), buffer, options, limit);
    Rooted body(function::record_cell(*kept, function::body_cell));
    // A block body is molded straight after the spec, without the " " this code writes before
    // other bodies.
    if (cell::type_of(*body) == type_ids::block) return block::mold(*body, buffer, options, limit);
    limit = string::append_ascii(buffer, " ", limit);
    return actions::mold_typed(*body, buffer, options.nested(options.indent), limit);
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // Any other type, including function!, is incomparable.
    if (cell::type_of(value2) != type_id) return compare_incomparable;
    // Compares the record nodes held in word 3 rather than the spec or the body.
    return function::compare_identities(value1.word3, value2.word3, op);
}

}

// The make slot is refused, so it stays empty instead of being inherited; routines are built
// through routine::make. Every slot left out takes function!'s resolved action.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::function,
    .name = "routine!",
    .actions = {
        .make = refuse,
        .form = form,
        .mold = mold,
        .compare = compare,
    },
};

}
