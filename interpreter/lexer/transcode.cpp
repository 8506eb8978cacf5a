// transcode: the source's length and position settled, the lexer run over it, and the result shaped by
// the refinements.

#include "interpreter/lexer/transcode.h"

#include <algorithm>
#include <exception>

#include "datatypes/block.h"
#include "datatypes/datatype.h"
#include "datatypes/none.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/unset.h"
#include "interpreter/lexer/lexer.h"
#include "runtime/assert.h"
#include "runtime/errors.h"
#include "runtime/stack.h"

namespace xol::lexer {

namespace {

// Cells pushed for the length of a call: the value stack is marked by every collection and never moves.
// An error unwinding through the call has already cut the stack back below them.
class StackCells {
public:
    // The stack height and the count of exceptions already in flight are recorded here, so the
    // destructor can tell a normal return from an unwind that began inside the call.
    StackCells()
        : m_count_before(stack::index_of(stack::state.top))
        , m_unwinding_before(std::uncaught_exceptions())
    {
    }
    ~StackCells()
    {
        std::uint32_t const count_now = stack::index_of(stack::state.top);
        // Popping happens only when no new exception is in flight and the stack still stands above
        // the recorded height, so cells already cut back are never popped twice.
        if (std::uncaught_exceptions() == m_unwinding_before && count_now > m_count_before)
            stack::pop(count_now - m_count_before);
    }
    // Copying is deleted so that exactly one object pops these cells.
    StackCells(StackCells const&) = delete;
    StackCells& operator=(StackCells const&) = delete;

    Cell* push(Cell const& value) { return stack::push(value); }

private:
    std::uint32_t m_count_before;
    int m_unwinding_before;
};

// A binary source takes only a binary /part position, while a text source takes a position of any
// text type, not only its own.
bool same_kind(TypeId source, TypeId position)
{
    if (source == type_ids::binary) return position == type_ids::binary;
    return string::is_text_type(position);
}

// The units to scan from the source's index: all of them, a /part length, or up to a /part position,
// always within what the source holds.
std::uint32_t length_to_scan(Cell const& source, Cell const* part)
{
    std::uint32_t const available = series::rs_total_length(source) - source.word1;
    if (!part) return available;
    if (cell::type_of(*part) == type_ids::integer) {
        std::int32_t const length = cell::integer_payload(*part);
        // For example, with 4 units available, /part -3 gives 0 and /part 10 gives 4.
        return length <= 0 ? 0 : std::min(static_cast<std::uint32_t>(length), available);
    }
    if (!same_kind(cell::type_of(source), cell::type_of(*part))) fire_error(err::script::not_same_type);
    std::uint32_t const end = std::min(part->word1, series::rs_total_length(*part));
    // The position is clamped to its own tail. With the source at index 2 and /part at index 7 of
    // 10, 5 units are scanned, and a position at or before the index gives 0.
    return end <= source.word1 ? 0 : std::min(end - source.word1, available);
}

}

Cell transcode(Cell const& source, TranscodeOptions const& options)
{
    TypeId const source_type = cell::type_of(source);
    XOL_ASSERT(source_type == type_ids::binary || string::is_text_type(source_type), "transcode of a non-text");
    bool const binary = source_type == type_ids::binary;
    StackCells cells;
    Cell* result = cells.push(unset_value);
    Cell* scanned = cells.push(none_value);
    Cell* input = cells.push(source);
    Cell* into = options.into ? cells.push(*options.into) : nullptr;
    Cell const* trace = cells.push(options.trace ? *options.trace : none_value);

    // The index is clamped to the tail first, so in length_to_scan a source index past its tail
    // gives zero units available instead of wrapping the unsigned subtraction.
    input->word1 = std::min(input->word1, series::rs_total_length(*input));
    std::uint32_t length = length_to_scan(*input, options.part);
    if (binary) {
        // A leading byte-order mark in binary input is stepped over. With a 3-byte mark and 10
        // units, 7 bytes are scanned from the index plus 3.
        std::uint32_t const mark
            = string::byte_order_mark_length(series::buffer_of(*input)->head_address() + input->word1, length);
        input->word1 += mark;
        length -= mark;
    }
    bool const type_only = options.prescan || options.scan;
    // /next answers a block of the value and the rest, except when /one is given without /scan.
    bool const two_cells = options.next && !(options.one && !options.scan);
    // A type-only scan of nothing answers none! without running the lexer.
    if (type_only && length == 0) return none_value;

    ScanOptions const scan_options {
        .one_value = options.next || options.one || options.scan,
        .load = !options.prescan,
        .make_result = !type_only,
    };
    std::uint32_t consumed = 0;
    std::int32_t const type = binary
        ? scan_bytes(*scanned, *input, length, scan_options, &consumed, *trace, into)
        : load_string(*scanned, *input, static_cast<std::int32_t>(length), scan_options, &consumed, *trace, into);
    // A positive code becomes its datatype!, zero none!, and a negative code the error! datatype.
    if (type_only)
        *scanned = type > 0 ? datatype::make(static_cast<TypeId>(type))
            : type == 0     ? none_value
                            : datatype::make(type_ids::error);
    if (two_cells) {
        Cell* value = cells.push(*scanned);
        // The rest is the input advanced by the units the lexer consumed.
        Cell* rest = cells.push(*input);
        rest->word1 += consumed;
        block::make_from_run(*result, value, 2, type_ids::block);
    } else {
        *result = *scanned;
    }
    // With /into, the answer is the pushed copy of the into cell that was handed to the lexer.
    return into ? *into : *result;
}

}
