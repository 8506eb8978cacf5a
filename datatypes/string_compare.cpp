// string!: comparing texts and matching patterns at a position (compare, find, parse).

#include "datatypes/string.h"

#include <algorithm>

#include "datatypes/bitset.h"
#include "datatypes/string_private.h"
#include "runtime/assert.h"
#include "runtime/type_families.h"
#include "runtime/unicode.h"

namespace xol::string {

namespace {

// Case folding applies to every operation except StrictEqual and CaseSort, which compare code
// points exactly as stored.
bool folds(CompareOp op)
{
    return op != CompareOp::StrictEqual && op != CompareOp::CaseSort;
}

// Units of a compare operand that take part: a bounded slice brings its own count in word 3.
std::uint32_t operand_count(Cell const& value)
{
    std::uint32_t const remaining = rs_length_q(value);
    // A word 3 that is negative as a signed value sets no count. For example, a slice with 10
    // units remaining and a word 3 of 4 compares 4 units.
    if (cell::type_of(value) == bounded_slice_type && static_cast<std::int32_t>(value.word3) >= 0)
        return std::min(remaining, value.word3);
    return remaining;
}

// A symbol! operand stands for its cached string, which whoever holds the symbol cell made (symbol::get):
// comparing never allocates.
Cell text_in_place(Cell const& value)
{
    // Only the node is taken from the symbol: the string cell made here starts at index 0 of the
    // cached string.
    if (cell::type_of(value) != type_ids::symbol) return value;
    XOL_ASSERT(value.word2 != no_node, "a symbol compared as text has its cached string");
    return cell::make(type_ids::string, 0, value.word2, 0);
}

}

// Without `match`, answers the order -1, 0 or 1: the first differing unit decides, and the lengths
// break a tie. With `match`, answers 0 when value1 begins with value2's counted units, and 1 or -1
// otherwise.
std::int32_t equal_q(Cell const& given1, Cell const& given2, CompareOp op, bool match)
{
    Cell const value1 = text_in_place(given1);
    Cell const value2 = text_in_place(given2);
    // Same is identity of buffer and index, never content: two equal texts in different buffers
    // answer -1.
    bool const same_place = value1.word2 == value2.word2 && value1.word1 == value2.word1;
    if (op == CompareOp::Same) return same_place ? 0 : -1;
    bool const equality = op == CompareOp::Equal || op == CompareOp::NotEqual || op == CompareOp::StrictEqual
        || op == CompareOp::FindEqual;
    if (same_place && equality) return 0;

    std::uint32_t const length1 = rs_length_q(value1);
    std::uint32_t const count2 = operand_count(value2);
    std::uint32_t compared = count2;
    if (match) {
        // An empty pattern matches for everything but FindEqual, which answers 1 so that find
        // reports no hit.
        if (count2 == 0) return op == CompareOp::FindEqual ? 1 : 0;
        // A text shorter than the pattern cannot begin with it.
        if (length1 < count2) return 1;
    } else if (length1 != count2) {
        // Ordering compares the common prefix and then falls to the length rule. For example, "ab"
        // against "abc" has an equal prefix of 2, and 2 < 3 answers -1.
        if (equality || count2 == 0) return 1;
        compared = std::min(length1, count2);
    } else if (length1 == 0) {
        return 0;
    }

    SeriesBuffer* buffer1 = node::buffer(value1.word2);
    SeriesBuffer* buffer2 = node::buffer(value2.word2);
    std::uint32_t const start1 = clamped_index(value1);
    std::uint32_t const start2 = clamped_index(value2);
    bool const fold = folds(op);
    if (buffer1->unit() == 1 && buffer2->unit() == 1) {
        // Latin-1 on both sides, the common case of keys and words: bytes read directly, folded only
        // where they differ.
        auto const* bytes1 = reinterpret_cast<std::uint8_t const*>(buffer1->head_address()) + start1;
        auto const* bytes2 = reinterpret_cast<std::uint8_t const*>(buffer2->head_address()) + start2;
        for (std::uint32_t i = 0; i < compared; ++i) {
            std::uint32_t c1 = bytes1[i];
            std::uint32_t c2 = bytes2[i];
            // Bytes that are equal need no fold, so most units cost one test.
            if (c1 == c2) continue;
            if (fold) {
                c1 = detail::fold_upper(c1);
                c2 = detail::fold_upper(c2);
            }
            if (c1 != c2) return c1 > c2 ? 1 : -1;
        }
        if (match) return 0;
        return length1 > count2 ? 1 : length1 == count2 ? 0 : -1;
    }
    // Mixed or wider units are read one code point at a time, and each one is folded when folding
    // applies.
    for (std::uint32_t i = 0; i < compared; ++i) {
        std::uint32_t c1 = detail::unit_at(buffer1, start1 + i);
        std::uint32_t c2 = detail::unit_at(buffer2, start2 + i);
        if (fold) {
            c1 = detail::fold_upper(c1);
            c2 = detail::fold_upper(c2);
        }
        if (c1 != c2) return c1 > c2 ? 1 : -1;
    }
    if (match) return 0;
    return length1 > count2 ? 1 : length1 == count2 ? 0 : -1;
}

bool char_in_bitset_q(Cell const& value, Cell const& bitset)
{
    // A text at its tail has no character to test.
    if (rs_tail_q(value)) return false;
    return bitset::member_q(bitset, char_at(value, 0));
}

bool char_in_run_q(Cell const& value, std::uint32_t code_point, std::uint32_t step, bool case_sensitive)
{
    SeriesBuffer* buffer = node::buffer(value.word2);
    std::uint32_t const total = buffer->length();
    std::uint32_t const wanted = detail::fold_unless(case_sensitive, code_point);
    // A step of 0 would never advance the loop.
    if (step == 0) step = 1;
    // Scans from the index to the whole buffer's end, testing only every `step`th unit. For the
    // set operations, these are the first units of records of size `step`.
    for (std::uint32_t place = clamped_index(value); place < total; place += step)
        if (detail::fold_unless(case_sensitive, detail::unit_at(buffer, place)) == wanted) return true;
    return false;
}

}
