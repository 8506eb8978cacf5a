// op!: make, form, mold and compare.

#include "datatypes/op.h"

#include "datatypes/block.h"
#include "datatypes/datatype.h"
#include "datatypes/function.h"
#include "datatypes/runtime_words.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "runtime/errors.h"
#include "runtime/roots.h"
#include "runtime/type_families.h"

namespace xol::op {

namespace {

// Every function but an op! itself.
bool is_wrappable(TypeId type)
{
    return type_ids::is_function(type) && type != type_ids::op;
}

// Matches by resolved symbol, so the refinement's spelling need not be the canonical one.
bool is_refinement_named(Cell const& value, words::RefinementWord name)
{
    return symbol::resolve(value.word2) == symbol::resolve(words::refinement_of(name).word2);
}

}

// Walks the spec from its index and counts the argument words; a lit-word or get-word before any
// word fails. A set-word, /local or /extern ends the walk, and any other refinement fails. Other
// values such as type blocks are skipped. So [a [integer!] b] passes, [a b /local c] passes, ['a
// b] fails and [a b c] fails.
bool valid_spec_q(Cell const& spec)
{
    SeriesBuffer* buffer = node::buffer(spec.word2);
    std::int32_t count = 0;
    bool word_seen = false;
    for (std::uint32_t i = spec.word1; i < buffer->length(); ++i) {
        Cell const& item = buffer->head_cell()[i];
        switch (cell::type_of(item)) {
        case type_ids::word:
            word_seen = true;
            ++count;
            break;
        case type_ids::lit_word:
        case type_ids::get_word:
            if (!word_seen) return false;
            ++count;
            break;
        case type_ids::set_word:
            return count == 2;
        case type_ids::refinement:
            if (is_refinement_named(item, words::RefinementWord::local)
                || is_refinement_named(item, words::RefinementWord::extern_))
                return count == 2;
            return false;
        default:
            break;
        }
    }
    return count == 2;
}

Cell make(Cell const&, Cell const& given, TypeId)
{
    TypeId const type = cell::type_of(given);
    // A non-function, or an op! itself, raises with its datatype as the argument.
    if (!is_wrappable(type)) {
        Cell const type_value = datatype::make(type);
        fire_error(err::script::invalid_type, &type_value);
    }
    // Every wrappable value keeps its spec node in word 2; the spec starts at its buffer's head.
    if (!valid_spec_q(cell::make(type_ids::block, 0, given.word2, 0))) fire_error(err::script::bad_op_spec);
    // For a context function, the shared record keeps the wrapped value for the evaluator.
    if (type_ids::is_context_function(type)) function::record_cell(given, function::op_value_cell) = given;
    // The wrapped type goes in bits 16 and up of the header, above the op! id, where wrapped_type
    // reads it back. The three words are copied unchanged.
    return Cell { (static_cast<std::uint32_t>(type) << 16) + type_id, given.word1, given.word2, given.word3 };
}

namespace {

// An op has no form text but this fixed one.
std::int32_t form(Cell const&, Cell& buffer, Refinement, std::int32_t limit)
{
    return string::append_ascii(buffer, "?op?", limit);
}

// An op of a function reads as the function's own text after "make op! "; any other closes a bracket
// around its spec.
std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    Rooted kept(value);
    bool const is_function = wrapped_type(*kept) == type_ids::function;
    limit = string::append_ascii(buffer, "make op! ", limit);
    limit = string::append_ascii(buffer, is_function ? "func " : "[", limit);
    limit = block::mold(function::spec_block(*kept), buffer, options, limit);
    if (!is_function) return string::append_ascii(buffer, "]", limit);
    Cell const body = function::record_cell(*kept, function::body_cell);
    // A record whose body cell is not a block leaves only "make op! func " and the spec.
    if (cell::type_of(body) != type_ids::block) return limit;
    return block::mold(body, buffer, options, limit);
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // Any other type is incomparable. Two ops compare by the identity in word 1 (entry index or
    // context) of what they wrap.
    if (cell::type_of(value2) != type_id) return compare_incomparable;
    return function::compare_identities(value1.word1, value2.word1, op);
}

}

// Actions not set here come from native!'s record.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::native,
    .name = "op!",
    .actions = {
        .make = make,
        .form = form,
        .mold = mold,
        .compare = compare,
    },
};

}
