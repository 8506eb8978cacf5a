// vector!: element access, the make spec language, the printed forms, comparison and search, and the
// datatype record.

#include "datatypes/vector.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "datatypes/block.h"
#include "datatypes/char.h"
#include "datatypes/datatype.h"
#include "datatypes/float.h"
#include "datatypes/integer.h"
#include "datatypes/none.h"
#include "datatypes/number_shared.h"
#include "datatypes/percent.h"
#include "datatypes/runtime_words.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/unset.h"
#include "runtime/errors.h"
#include "runtime/roots.h"

namespace xol::vector {

namespace {

bool is_number_element(TypeId element)
{
    return element == type_ids::float_ || element == type_ids::percent;
}

std::uint32_t default_width(TypeId element)
{
    return is_number_element(element) ? 8 : 4;
}

// An index past the tail, left after the buffer shrank, reads as the tail: index 7 on a 5-element
// buffer gives 5, so reads from there see no elements.
std::uint32_t clamped_index(Cell const& vector)
{
    return std::min(vector.word1, node::buffer(vector.word2)->length());
}

// The place counts elements, not bytes; the buffer's unit shift turns it into a byte offset from
// the head.
std::byte* element_address(Cell const& vector, std::uint32_t place)
{
    SeriesBuffer* buffer = node::buffer(vector.word2);
    return buffer->head_address() + (std::uint64_t { place } << buffer->unit_shift());
}

// The element type a type word names (integer! char! float! percent!, any case), else 0.
TypeId element_of_word(Cell const& word)
{
    // Only a plain word! can name an element type; 0 tells the caller that it names none.
    if (cell::type_of(word) != type_ids::word) return 0;
    SymbolId const symbol = symbol::resolve(word.word2);
    struct Named {
        words::Symbol name;
        TypeId type;
    };
    // Both sides go through symbol::resolve, which is what lets a word in any case match the
    // runtime's word for the type.
    for (Named const named :
        { Named { words::Symbol::integer, type_ids::integer }, Named { words::Symbol::char_, type_ids::char_ },
            Named { words::Symbol::float_, type_ids::float_ }, Named { words::Symbol::percent, type_ids::percent } })
        if (symbol == symbol::resolve(words::symbol_of(named.name))) return named.type;
    return 0;
}

// A size from an integer! or float!: out-of-range for NaN, a float beyond 32 bits or a negative count.
std::uint32_t size_of(Cell const& value)
{
    // A negative count is refused here; NaN and floats beyond 32 bits are refused inside
    // to_int_checked.
    std::int32_t const size = number::to_int_checked(value);
    if (size < 0) fire_error(err::script::out_of_range, &value);
    return static_cast<std::uint32_t>(size);
}

// Appends the values of a block from its index, each checked before any is stored. May allocate.
void append_values(Cell const& vector, Cell const& values)
{
    Rooted kept(vector);
    Rooted list(values);
    TypeId const element = element_type(*kept);
    std::uint32_t const count = block::rs_length_q(*list);
    // Each value must have exactly the vector's element type; checking all of them first means a
    // bad value raises before any is stored, so the vector is left unchanged.
    for (std::uint32_t i = 0; i < count; ++i) check_element(block::rs_head(*list)[i], element);
    SeriesBuffer* buffer = node::buffer(kept->word2);
    std::uint32_t const unit = buffer->unit();
    // The byte total is computed in 64 bits so a large count cannot wrap before it is compared
    // with the capacity limit.
    std::uint64_t const needed = std::uint64_t { buffer->tail - buffer->head } + std::uint64_t { count } * unit;
    if (needed > memory::max_capacity) fire_error(err::internal::no_memory);
    // The buffer pointer is taken again from expand, since growing may give a new buffer.
    if (buffer->tail + std::uint64_t { count } * unit > buffer->capacity) buffer = series::expand(kept->word2, needed);
    for (std::uint32_t i = 0; i < count; ++i) {
        set_value(buffer->tail_address(), block::rs_head(*list)[i], unit, element);
        buffer->tail += unit;
    }
}

// The text of one element as form writes it; a char! as its literal when `literal`.
void element_text(Cell const& output, Cell const& value, std::uint32_t width, bool literal)
{
    switch (cell::type_of(value)) {
    case type_ids::integer:
        // The last argument of form_number depends on the width, so a 32-bit float and a 64-bit
        // one can print differently.
        string::concatenate_literal(output, integer::form_signed(integer::get(value)));
        return;
    case type_ids::float_:
        string::concatenate_literal(output, float_::form_number(float_::get(value), width == 8 ? 1 : 0));
        return;
    case type_ids::percent:
        // The stored fraction is scaled by 100 for display: a stored 0.25 prints as 25.
        string::concatenate_literal(output, float_::form_number(percent::get(value) * 100.0, width == 8 ? 3 : 2));
        return;
    default: {
        // A char! is molded into a scratch string, which is either copied whole or trimmed below.
        Rooted molded(string::make(8));
        char_::mold(value, *molded, {}, 0);
        if (literal) {
            string::concatenate(output, *molded, -1, 0, false, string::SpliceMode::Append);
            return;
        }
        // The literal without its #" and ".
        Cell inner = *molded;
        // Index 2 skips the opening #" and the length drops the closing quote as well: a molded
        // #"a" is 4 characters, giving index 2 and length 1, just "a".
        inner.word1 = 2;
        string::concatenate(output, inner, static_cast<std::int32_t>(string::rs_length_all(*molded)) - 3, 0, false,
            string::SpliceMode::Append);
    }
    }
}

// The elements from the index, one space apart; with /part it stops before an element once the budget is
// used. Answers the budget left.
std::int32_t write_elements(Cell const& vector, Cell const& output, Refinement part, std::int32_t limit, bool literal)
{
    Rooted kept(vector);
    Rooted out(output);
    std::uint32_t const count = rs_length(*kept);
    std::uint32_t const width = vector::width(*kept);
    TypeId const element = element_type(*kept);
    for (std::uint32_t i = 0; i < count; ++i) {
        // With /part the budget is checked only before each element, so the last element written
        // may take it below zero.
        if (part && limit <= 0) break;
        std::uint32_t const before = string::rs_length_all(*out);
        if (i > 0) string::append_char(*out, ' ');
        Cell const value = get_value(element_address(*kept, clamped_index(*kept) + i), width, element);
        element_text(*out, value, width, literal);
        // The budget drops by every character added, the separating space included.
        limit -= static_cast<std::int32_t>(string::rs_length_all(*out) - before);
    }
    return limit;
}

// Equality codes answer 0 or 1; the others order.
bool equality_code(CompareOp op)
{
    return op == CompareOp::Equal || op == CompareOp::NotEqual || op == CompareOp::StrictEqual
        || op == CompareOp::FindEqual || op == CompareOp::FindPathEqual || op == CompareOp::FindStrictPathEqual;
}

// The place of the first element from `from` (stepping by `step`, backward when `backward`) that equals the
// number, within [low, high); -1 when none does.
std::int64_t scan(Cell const& vector, double number, std::uint32_t low, std::uint32_t high, std::int64_t from,
    std::int32_t step, bool backward)
{
    std::uint32_t const width = vector::width(vector);
    TypeId const element = element_type(vector);
    // The place is 64-bit, so stepping backward past 0 ends the loop at -1 instead of wrapping;
    // NaN equals nothing, so it is never found.
    for (std::int64_t place = from; place >= low && place < high; place += backward ? -step : step)
        if (number_at(element_address(vector, static_cast<std::uint32_t>(place)), width, element) == number)
            return place;
    return -1;
}

// The number a search looks for: an integer!, char!, float! or percent!; anything else finds nothing.
bool searched_number(Cell const& value, double& number)
{
    switch (cell::type_of(value)) {
    case type_ids::integer:
    case type_ids::char_:
        // A char! is taken from word2, the payload set_value also stores for integral values.
        number = static_cast<double>(cell::integer_payload(value));
        if (cell::type_of(value) == type_ids::char_) number = static_cast<double>(value.word2);
        return true;
    case type_ids::float_:
    case type_ids::percent:
        number = cell::float_payload(value);
        return true;
    default:
        return false;
    }
}

// The match's place for find and select, or -1.
std::int64_t locate(Cell& vector, Cell const& value, FindOptions const& options)
{
    std::uint32_t const total = node::buffer(vector.word2)->length();
    std::uint32_t const index = clamped_index(vector);
    // The clamped index is written back into the caller's copy, so find answers a position inside
    // the buffer even when the given index was past the tail.
    vector.word1 = index;
    double number = 0;
    // A value of any other type finds nothing, without raising.
    if (!searched_number(value, number)) return -1;
    std::int32_t step = 1;
    if (options.skip) {
        step = number::to_int_checked(*options.skip);
        // A skip below 1 is refused; a skip of 2 compares only every other element from where the
        // search starts.
        if (step < 1) fire_error(err::script::out_of_range, options.skip);
    }
    bool const backward = options.last || options.reverse;
    std::uint32_t low = index;
    std::uint32_t high = total;
    // /reverse searches the elements before the index; /last searches from the index to the tail
    // but starts at the end.
    if (options.reverse) {
        low = 0;
        high = index;
    }
    if (options.part) {
        std::int32_t const count = number::to_int_checked(*options.part);
        if (count < 1) return -1;
        // Part narrows the range on the side the search runs: index 5 with part 3 and reverse
        // gives [2, 5); index 2 of 10 with part 3 gives [2, 5).
        if (options.reverse)
            low = index - std::min(index, static_cast<std::uint32_t>(count));
        else
            high = index + std::min(total - index, static_cast<std::uint32_t>(count));
    }
    if (low >= high) return -1;
    // /match compares only the element at the index and never scans.
    if (options.match) {
        bool const matched = number_at(element_address(vector, index), width(vector), element_type(vector)) == number;
        return matched ? std::int64_t { index } : -1;
    }
    // A backward search starts at the last place in range, a forward one at the first.
    std::int64_t const from = backward ? std::int64_t { high } - 1 : low;
    return scan(vector, number, low, high, from, step, backward);
}

}

std::uint32_t rs_length(Cell const& vector)
{
    std::uint32_t const length = node::buffer(vector.word2)->length();
    // The count of elements from the index to the tail; an index past the tail gives 0.
    return vector.word1 < length ? length - vector.word1 : 0;
}

// The width is in bytes: char! and integer! take 1, 2 or 4, float! 4 or 8, percent! only 8; any
// other element type is refused.
bool valid_layout(TypeId element, std::uint32_t width)
{
    switch (element) {
    case type_ids::char_:
    case type_ids::integer:
        return width == 1 || width == 2 || width == 4;
    case type_ids::float_:
        return width == 4 || width == 8;
    case type_ids::percent:
        return width == 8;
    default:
        return false;
    }
}

Cell make(TypeId element, std::uint32_t width, std::uint64_t count)
{
    // The byte size is checked in 64 bits before allocation; the new elements are zero-filled and
    // the tail set past them, so the vector holds count zeros.
    if (count * width > memory::max_capacity) fire_error(err::internal::no_memory);
    NodeId const node = series::alloc_units(count, width);
    SeriesBuffer* buffer = node::buffer(node);
    std::memset(buffer->head_address(), 0, static_cast<std::size_t>(count * width));
    buffer->tail = buffer->head + static_cast<std::uint32_t>(count * width);
    // Index 0, the buffer node in word2, and the element type kept in the last field, where
    // element_type reads it back.
    return Cell { type_id, 0, node, element };
}

Cell get_value(std::byte const* address, std::uint32_t width, TypeId element)
{
    if (is_number_element(element)) {
        double number = 0;
        // A 4-byte float is widened to double, so reads always produce a 64-bit float! or
        // percent!.
        if (width == 4) {
            float single = 0;
            std::memcpy(&single, address, 4);
            number = single;
        } else {
            std::memcpy(&number, address, 8);
        }
        return element == type_ids::percent ? percent::make(number) : float_::make(number);
    }
    // Integral elements copy their width in bytes into a zeroed 32-bit value; on a little-endian
    // machine these fill its low end.
    std::uint32_t bits = 0;
    std::memcpy(&bits, address, width);
    if (element == type_ids::char_) return char_::make(bits);
    // Signed at the width.
    std::int32_t number = 0;
    // Integers are sign-extended at their width while chars stay unsigned: one byte 0xFF reads as
    // -1 for integer! and 255 for char!.
    switch (width) {
    case 1:
        number = static_cast<std::int8_t>(bits);
        break;
    case 2:
        number = static_cast<std::int16_t>(bits);
        break;
    default:
        number = static_cast<std::int32_t>(bits);
    }
    return integer::make(number);
}

// Comparison and search use this: every element type, chars included, is compared as a double.
double number_at(std::byte const* address, std::uint32_t width, TypeId element)
{
    Cell const value = get_value(address, width, element);
    if (is_number_element(element)) return cell::float_payload(value);
    if (element == type_ids::char_) return static_cast<double>(value.word2);
    return static_cast<double>(integer::get(value));
}

void set_value(std::byte* address, Cell const& value, std::uint32_t width, TypeId element)
{
    TypeId const type = cell::type_of(value);
    bool const integral = type == type_ids::integer || type == type_ids::char_;
    bool const fractional = type == type_ids::float_ || type == type_ids::percent;
    // Only the four number-like types are storable; any other raises invalid-type naming the
    // value's datatype.
    if (!integral && !fractional) {
        Cell const datatype = datatype::make(type);
        fire_error(err::script::invalid_type, &datatype);
    }
    // Integral values go only into integer and char vectors, fractional ones only into float and
    // percent vectors; within each pair the exact type is not checked here.
    if (integral != !is_number_element(element)) fire_error(err::script::invalid_arg, &value);
    if (integral) {
        // Only the low width bytes of the payload are kept: on a little-endian machine 300 stored
        // at width 1 reads back as 44.
        std::uint32_t const bits = value.word2;
        std::memcpy(address, &bits, width);
        return;
    }
    double const number = cell::float_payload(value);
    if (width == 8) {
        std::memcpy(address, &number, 8);
    } else {
        // A 32-bit element narrows the double to float, losing precision.
        auto const single = static_cast<float>(number);
        std::memcpy(address, &single, 4);
    }
}

void check_element(Cell const& value, TypeId element)
{
    // Stricter than set_value: the exact type must match, so an integer! is refused for a char!
    // vector here.
    if (cell::type_of(value) != element) fire_error(err::script::invalid_arg, &value);
}

Cell to_block(Cell const& vector)
{
    Rooted kept(vector);
    std::uint32_t const count = rs_length(*kept);
    Rooted result(unset_value);
    // The block is made with room for at least one cell, even for an empty vector.
    block::make_at(*result, static_cast<std::int32_t>(std::max(count, 1u)));
    for (std::uint32_t i = 0; i < count; ++i) {
        Cell const value
            = get_value(element_address(*kept, clamped_index(*kept) + i), width(*kept), element_type(*kept));
        block::rs_append(*result, value);
    }
    return *result;
}

namespace {

Cell make_from_spec(Cell const&, Cell const& spec_given, TypeId type)
{
    Rooted spec(spec_given);
    TypeId const spec_type = cell::type_of(*spec);
    // A number spec makes that many zeroed 32-bit integers: a spec of 3 gives three 0s.
    if (spec_type == type_ids::integer || spec_type == type_ids::float_)
        return make(type_ids::integer, 4, size_of(*spec));
    // Any spec other than a number or block raises not-done.
    if (spec_type != type_ids::block) fire_error(err::internal::not_done);
    std::uint32_t const count = block::rs_length_q(*spec);
    // An empty block gives an empty vector of 32-bit integers.
    if (count == 0) return make(type_ids::integer, 4, 0);
    auto const at = [&](std::uint32_t i) { return block::rs_head(*spec)[i]; };
    TypeId element = 0;
    std::uint32_t width = 0;
    std::uint32_t size = 0;
    Rooted values(none_value);
    Cell const first = at(0);
    // A word-led spec reads a type word, a bit count, an optional size and an optional block of
    // values, in that order.
    if (cell::type_of(first) == type_ids::word) {
        element = element_of_word(first);
        if (element == 0 || count < 2) {
            Cell const made = datatype::make(type);
            fire_error(err::script::bad_make_arg, &made, &*spec);
        }
        std::uint32_t next = 1;
        Cell const bits = at(next);
        if (cell::type_of(bits) == type_ids::integer) {
            std::int32_t const given = integer::get(bits);
            // The bit count becomes bytes, 16 giving width 2; 12 is not a multiple of 8 and is
            // refused, but percent always takes width 8 and never raises here.
            width = element == type_ids::percent ? 8 : static_cast<std::uint32_t>(given) / 8;
            if (given % 8 != 0 || given <= 0 || !valid_layout(element, width)) {
                if (element != type_ids::percent) {
                    Cell const made = datatype::make(type);
                    fire_error(err::script::bad_make_arg, &made, &*spec);
                }
            }
            ++next;
        } else if (element == type_ids::percent) {
            width = 8;
        } else {
            fire_error(err::script::invalid_spec_field, &*spec);
        }
        if (next < count) {
            Cell const item = at(next);
            if (cell::type_of(item) == type_ids::integer) {
                size = size_of(item);
                ++next;
                // A values block is taken only when it comes straight after the size; items after
                // it are not read.
                if (next < count && cell::type_of(at(next)) == type_ids::block) *values = at(next);
            } else if (cell::type_of(item) == type_ids::block) {
                *values = item;
            } else {
                fire_error(err::script::invalid_spec_field, &*spec);
            }
        }
    } else {
        // Otherwise the first value's type sets the element type at its default width, and the
        // whole block becomes the values: [1.5 2.5] makes a 64-bit float vector.
        element = cell::type_of(first);
        if (!valid_layout(element, default_width(element))) {
            Cell const datatype = datatype::make(element);
            fire_error(err::script::invalid_type, &datatype);
        }
        width = default_width(element);
        *values = *spec;
    }
    Rooted made(make(element, width, 0));
    // Values are stored first and then zeros pad up to the size; a size smaller than the value
    // count trims nothing: [integer! 32 4 [1 2]] holds 1 2 0 0.
    if (cell::type_of(*values) == type_ids::block) append_values(*made, *values);
    std::uint32_t const filled = rs_length(*made);
    if (size > filled) {
        SeriesBuffer* buffer = node::buffer(made->word2);
        std::uint64_t const needed = std::uint64_t { size } * width;
        if (needed > memory::max_capacity) fire_error(err::internal::no_memory);
        if (needed > buffer->capacity) buffer = series::expand(made->word2, needed);
        // Only the bytes between the current tail and the new size are zeroed.
        std::memset(buffer->tail_address(), 0, static_cast<std::size_t>(needed - (buffer->tail - buffer->head)));
        buffer->tail = buffer->head + static_cast<std::uint32_t>(needed);
    }
    return *made;
}

std::int32_t form(Cell const& value, Cell& buffer, Refinement part, std::int32_t limit)
{
    // Form writes each char! as its bare character, without #" and ".
    return write_elements(value, buffer, part, limit, false);
}

std::int32_t mold(Cell const& value, Cell& buffer, MoldOptions const& options, std::int32_t limit)
{
    Rooted kept(value);
    Rooted out(buffer);
    if (!options.only) limit = string::append_ascii(*out, "make vector! [", limit);
    std::uint32_t const width = vector::width(*kept);
    TypeId const element = element_type(*kept);
    // A non-empty vector at its type's default width molds as its values alone, like make vector!
    // [1 2 3]; otherwise the type, bit count and values are spelled out, like make vector!
    // [integer! 16 [1 2]], which an empty vector always gets.
    bool const short_form = node::buffer(kept->word2)->length() != 0 && width == default_width(element);
    if (short_form) {
        limit = write_elements(*kept, *out, options.part, limit, true);
    } else {
        limit = string::append_ascii(*out, datatype::name(element), limit);
        limit = string::append_ascii(*out, " ", limit);
        limit = string::append_ascii(*out, integer::form_signed(static_cast<std::int32_t>(width * 8)), limit);
        limit = string::append_ascii(*out, " [", limit);
        limit = write_elements(*kept, *out, options.part, limit, true);
        limit = string::append_ascii(*out, "]", limit);
    }
    if (!options.only) limit = string::append_ascii(*out, "]", limit);
    return limit;
}

std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp op)
{
    // Against a value that is not a vector, compare answers compare_incomparable.
    if (cell::type_of(value2) != type_id) return compare_incomparable;
    if (element_type(value1) != element_type(value2)) {
        // Searches and same? look for one value among others: a vector of another element type is just
        // not it. Comparing the two (=, <, ...) is refused.
        bool const search = op == CompareOp::Same || op == CompareOp::FindEqual || op == CompareOp::FindPathEqual
            || op == CompareOp::FindStrictPathEqual;
        if (search) return 1;
        fire_error(err::script::not_same_type);
    }
    // Two values at one place share the buffer and the clamped index.
    bool const same_place = value1.word2 == value2.word2 && clamped_index(value1) == clamped_index(value2);
    // same? answers 0 only for the same place and -1 otherwise, however equal the elements are.
    if (op == CompareOp::Same) return same_place ? 0 : -1;
    bool const equality = equality_code(op);
    if (same_place && equality) return 0;
    std::uint32_t const count1 = rs_length(value1);
    std::uint32_t const count2 = rs_length(value2);
    // For equality ops, vectors of different lengths are unequal before any element is read.
    if (count1 != count2 && equality) return 1;
    std::uint32_t const common = std::min(count1, count2);
    TypeId const element = element_type(value1);
    for (std::uint32_t i = 0; i < common; ++i) {
        double const a = number_at(element_address(value1, clamped_index(value1) + i), width(value1), element);
        double const b = number_at(element_address(value2, clamped_index(value2) + i), width(value2), element);
        // Two numbers that do not compare (NaN) count as equal.
        if (a < b) return equality ? 1 : -1;
        // Equality ops answer only 0 or 1; ordering ops answer -1, 0 or 1.
        if (a > b) return 1;
    }
    // With a common prefix equal, the shorter vector orders first.
    return count1 < count2 ? (equality ? 1 : -1) : count1 > count2 ? 1 : 0;
}

Cell find(Cell const& series, Cell const& value, FindOptions const& options)
{
    Rooted vector(series);
    std::int64_t const place = locate(*vector, value, options);
    if (place < 0) return none_value;
    // With /tail the answer is placed just past the match.
    vector->word1 = static_cast<std::uint32_t>(place) + (options.tail ? 1 : 0);
    return *vector;
}

Cell select(Cell const& series, Cell const& value, FindOptions const& options)
{
    Rooted vector(series);
    std::int64_t const place = locate(*vector, value, options);
    // No match, or a match on the last element, gives none!; otherwise the element after the match
    // is answered.
    if (place < 0 || place + 1 >= node::buffer(vector->word2)->length()) return none_value;
    return get_value(
        element_address(*vector, static_cast<std::uint32_t>(place) + 1), width(*vector), element_type(*vector));
}

}

// Slots appear in table order. Those not named stay empty: a vector has no to, absolute, negate, power,
// round, even?, odd?, complement, put, swap, trim or port actions.
constexpr DatatypeRecord record {
    .id = type_id,
    .parent = type_ids::string,
    .name = "vector!",
    .actions = {
        .make = make_from_spec,
        .to = refuse,
        .form = form,
        .mold = mold,
        .compare = compare,
        .add = number::math_slot<do_math, MathOp::Add>,
        .divide = number::math_slot<do_math, MathOp::Divide>,
        .multiply = number::math_slot<do_math, MathOp::Multiply>,
        .remainder = number::math_slot<do_math, MathOp::Remainder>,
        .subtract = number::math_slot<do_math, MathOp::Subtract>,
        .and_ = number::math_slot<do_math, MathOp::And>,
        .or_ = number::math_slot<do_math, MathOp::Or>,
        .xor_ = number::math_slot<do_math, MathOp::Xor>,
        .append = insert,
        .change = change,
        .find = find,
        .insert = insert,
        .select = select,
        .swap = refuse,
        .trim = refuse,
    },
};

}
