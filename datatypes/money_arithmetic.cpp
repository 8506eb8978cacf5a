// The decimal engine under money!: the packed digits, the currency list, the four operations and the
// remainder on digit strings, the conversions with integers, floats and text, and the formatting. Every
// operation works on digits unpacked into work areas on the machine stack, never on the heap.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datatypes/datatype.h"
#include "datatypes/float.h"
#include "datatypes/integer.h"
#include "datatypes/money.h"
#include "datatypes/none.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/system_members.h"
#include "runtime/errors.h"
#include "runtime/float_text.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "runtime/type_families.h"

namespace xol::money {

namespace {

// The digit area: cell bytes 5 to 15.
std::uint8_t* digit_area(Cell& value)
{
    // Skips the four header bytes and the currency byte (cell byte 4), so the eleven digit bytes
    // are cell bytes 5 to 15; the read-only overload below uses the same offset.
    return reinterpret_cast<std::uint8_t*>(&value) + 5;
}
std::uint8_t const* digit_area(Cell const& value)
{
    return reinterpret_cast<std::uint8_t const*>(&value) + 5;
}

// 22 digits, most significant first: digit[0] is position 1.
using Digits = std::array<std::uint8_t, digit_count>;

// Splits each digit byte into its high nibble (the odd position) and then its low nibble: a byte
// 0x47 at digit byte 8 gives digits[16] = 4, the units, and digits[17] = 7, the first decimal.
Digits unpack(Cell const& value)
{
    Digits digits {};
    std::uint8_t const* bytes = digit_area(value);
    for (int i = 0; i < digit_bytes; ++i) {
        digits[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(bytes[i] >> 4);
        digits[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(bytes[i] & 0x0F);
    }
    return digits;
}

// A money! of the digits, the sign (cleared for zero) and the currency.
Cell pack(Digits const& digits, bool negative, std::uint32_t currency)
{
    // Builds a fresh header of type money! with no other flags, so no header flag of an operand
    // reaches a result; the currency is cut to its low 8 bits.
    Cell value { type_id, currency & 0xFF, 0, 0 };
    std::uint8_t* bytes = digit_area(value);
    bool any = false;
    for (int i = 0; i < digit_bytes; ++i) {
        std::uint8_t const high = digits[static_cast<std::size_t>(2 * i)];
        std::uint8_t const low = digits[static_cast<std::size_t>(2 * i + 1)];
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        any = any || bytes[i] != 0;
    }
    // The sign is set only when some digit byte is non-zero, so a packed result is never a
    // negative zero.
    if (negative && any) value.header |= sign_flag;
    return value;
}

bool all_zero(Digits const& digits)
{
    for (std::uint8_t const digit : digits)
        if (digit != 0) return false;
    return true;
}

// -1, 0 or 1 comparing two magnitudes.
std::int32_t compare_digits(Digits const& a, Digits const& b)
{
    // Both operands are fixed-width 22-digit arrays, so the first differing digit from the most
    // significant decides the numeric order.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Raises script type-limit with money! and does not return, so a caller that gets here never packs
// a partial result and its operands stay unchanged.
[[noreturn]] void limit_reached()
{
    Cell const datatype = datatype::make(type_id);
    fire_error(err::script::type_limit, &datatype);
}

// a + b; false when the sum needs a 23rd digit.
bool add_digits(Digits const& a, Digits const& b, Digits& sum)
{
    int carry = 0;
    // Works from position 22 up to position 1; a column sum is at most 9 + 9 + 1 = 19, so the
    // carry is always 0 or 1.
    for (std::size_t i = digit_count; i-- > 0;) {
        int const digit = a[i] + b[i] + carry;
        sum[i] = static_cast<std::uint8_t>(digit % 10);
        carry = digit / 10;
    }
    // A carry left over after position 1 means the sum reached 10^22 units, beyond 17 integral
    // digits.
    return carry == 0;
}

// a - b, with a at least b.
Digits subtract_digits(Digits const& a, Digits const& b)
{
    Digits difference {};
    int borrow = 0;
    for (std::size_t i = digit_count; i-- > 0;) {
        // If a were below b, the final borrow would be lost and the result would be 10^22 + a - b,
        // so callers compare the magnitudes first.
        int digit = a[i] - b[i] - borrow;
        borrow = digit < 0 ? 1 : 0;
        difference[i] = static_cast<std::uint8_t>(digit + 10 * borrow);
    }
    return difference;
}

// The signed sum of two signed magnitudes.
Cell signed_sum(Digits const& a, bool a_negative, Digits const& b, bool b_negative, std::uint32_t currency)
{
    // Equal signs add the magnitudes and keep the shared sign; only this path can overflow.
    if (a_negative == b_negative) {
        Digits sum {};
        if (!add_digits(a, b, sum)) limit_reached();
        return pack(sum, a_negative, currency);
    }
    // Opposite signs: the larger magnitude less the smaller, with the larger one's sign.
    if (compare_digits(a, b) >= 0) return pack(subtract_digits(a, b), a_negative, currency);
    // Reached when b has the larger magnitude: 5 + -8 gives 8 - 5 = 3 with b's sign, so -3. Equal
    // magnitudes go to the line above, and pack drops the sign of the zero result.
    return pack(subtract_digits(b, a), b_negative, currency);
}

// ---- Long division ----------------------------------------------------------------------------------

// The quotient and remainder of a dividend of up to 27 digits (the 22 digits, scaled by 10^5 when
// `scaled`) by a divisor that is not zero. The remainder is below the divisor, so it fits 22 digits; a
// running remainder times 10 plus a digit fits 23.
struct Division {
    // One quotient digit per division step; an unscaled division fills only the first 22.
    std::array<std::uint8_t, digit_count + fraction_digits> quotient {}; // most significant first
    Digits remainder {};
};

// Schoolbook division on the digit integers: each step shifts one dividend digit into the running
// remainder and counts how many times the divisor can be subtracted. Dividing 7 by 2 unscaled
// leaves running = 7 at the last step, three subtractions, so quotient digit 3 and remainder 1.
Division long_division(Digits const& dividend, Digits const& divisor, bool scaled)
{
    Division result;
    // The running remainder as 23 digits, most significant first; the divisor aligned to it.
    std::array<std::uint8_t, digit_count + 1> running {};
    // The divisor gets a leading zero so it lines up digit for digit with the 23-digit running
    // remainder.
    std::array<std::uint8_t, digit_count + 1> aligned {};
    std::copy(divisor.begin(), divisor.end(), aligned.begin() + 1);
    // Scaling adds five steps that bring in zeros, so the dividend is multiplied by 10^5 and a
    // quotient of two amounts comes out in units of 0.00001.
    std::size_t const length = digit_count + (scaled ? fraction_digits : 0);
    for (std::size_t step = 0; step < length; ++step) {
        // running = running x 10 + the next dividend digit.
        std::copy(running.begin() + 1, running.end(), running.begin());
        // Once the 22 dividend digits are used up, the scaled steps shift in zeros.
        running.back() = step < digit_count ? dividend[step] : 0;
        std::uint8_t count = 0;
        // At most nine subtractions: the running remainder is below ten divisors.
        while (std::lexicographical_compare(running.begin(), running.end(), aligned.begin(), aligned.end()) == false) {
            int borrow = 0;
            // Subtracts in place from the least significant digit; running is at least the divisor
            // here, so no borrow is left at the top.
            for (std::size_t i = running.size(); i-- > 0;) {
                int digit = running[i] - aligned[i] - borrow;
                borrow = digit < 0 ? 1 : 0;
                running[i] = static_cast<std::uint8_t>(digit + 10 * borrow);
            }
            ++count;
        }
        // The count is at most 9: before the shift running was below the divisor, so running x 10
        // + digit is below ten divisors.
        result.quotient[step] = count;
    }
    // Drops running[0], which is zero because the remainder is below the divisor, and the divisor
    // fits in 22 digits.
    std::copy(running.begin() + 1, running.end(), result.remainder.begin());
    return result;
}

}

// ---- The cell -----------------------------------------------------------------------------------------

void set_negative(Cell& value, bool negative)
{
    // Changes only the sign bit, even for a zero amount; sign_of ignores the bit of a zero.
    if (negative)
        value.header |= sign_flag;
    else
        value.header &= ~sign_flag;
}

void set_currency(Cell& value, std::uint32_t index)
{
    // Keeps the upper 24 bits of word 1, which are cell bytes 5 to 7, the first digit bytes, and
    // replaces only the currency byte.
    value.word1 = (value.word1 & ~0xFFu) | (index & 0xFF);
}

DigitBytes digit_bytes_of(Cell const& value)
{
    DigitBytes bytes;
    // A raw copy of the eleven packed bytes; the sign and the currency are not included.
    std::memcpy(bytes.data(), digit_area(value), digit_bytes);
    return bytes;
}

namespace {

void set_digit_bytes(Cell& value, DigitBytes const& bytes)
{
    // Writes the packed bytes as they are, leaving the header and the currency byte untouched.
    std::memcpy(digit_area(value), bytes.data(), digit_bytes);
}

}

std::int32_t get_digit(Cell const& value, int position)
{
    // Position 17 reads digit byte 8, and being odd, its high nibble.
    std::uint8_t const byte = digit_area(value)[(position - 1) / 2];
    return (position & 1) != 0 ? byte >> 4 : byte & 0x0F;
}

void set_digit(Cell& value, int position, std::int32_t digit)
{
    std::uint8_t& byte = digit_area(value)[(position - 1) / 2];
    // Only the target nibble changes: position 18 writes the low nibble of byte 8 and keeps the
    // units digit in the high nibble.
    if ((position & 1) != 0)
        byte = static_cast<std::uint8_t>((byte & 0x0F) | digit << 4);
    else
        byte = static_cast<std::uint8_t>((byte & 0xF0) | digit);
}

bool zero_q(Cell const& value)
{
    // Looks only at the digit bytes, so the sign bit and the currency play no part.
    std::uint8_t const* bytes = digit_area(value);
    for (int i = 0; i < digit_bytes; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

std::int32_t sign_of(Cell const& value)
{
    if (zero_q(value)) return 0;
    return negative_bit(value) ? -1 : 1;
}

std::int32_t significant_digits(Cell const& value)
{
    // The first non-zero position p gives 23 - p digits, trailing decimal zeros included: 1.5
    // starts at position 17, so it counts 6.
    for (int position = 1; position <= digit_count; ++position)
        if (get_digit(value, position) != 0) return digit_count - position + 1;
    return 1;
}

// ---- Makers -------------------------------------------------------------------------------------------

void make_at(Cell& cell, bool negative, std::uint32_t currency, DigitBytes const& bytes)
{
    // Keeps the old header's flags except the type and the sign, writes the currency, clears words
    // 2 and 3, then overlays the digits. The sign bit is set as asked, even for an all-zero digit
    // field.
    cell = Cell { (cell.header & ~(cell::type_mask | sign_flag)) | type_id, currency & 0xFF, 0, 0 };
    set_digit_bytes(cell, bytes);
    set_negative(cell, negative);
}

Cell zero(std::uint32_t currency)
{
    return Cell { type_id, currency & 0xFF, 0, 0 };
}

namespace {

// Calls `matches(word)` for the words of the list up to the last an index can name; the position of the
// first that matches, or -1.
template <typename Matches> std::int32_t find_currency(Matches&& matches)
{
    // Anything that is not a list, including a missing entry, yields -1 before any position is
    // counted.
    Cell const list = system_members::currency_list();
    if (!type_ids::is_list(cell::type_of(list))) return -1;
    std::uint32_t const count = series::length_of(list);
    // The list's cells start at its buffer head, offset by the series index held in word 1.
    Cell const* words = node::buffer(list.word2)->head_cell() + list.word1;
    // The cap of 255 keeps every returned position between 1 and 255, so it fits the 8-bit
    // currency byte.
    for (std::uint32_t i = 0; i < count && i < largest_currency_index; ++i)
        if (type_ids::is_all_word(cell::type_of(words[i])) && matches(words[i]))
            return static_cast<std::int32_t>(i + 1);
    return -1;
}

// Symbols fold ASCII letters only, so comparing the spellings the same way agrees with the canonical look-up
// without interning the code. The lexer's literals name currencies by text.
std::int32_t currency_index(std::string_view code)
{
    // Turns lower-case ASCII letters into upper case and keeps every other byte, so "usd" matches
    // a word spelt "USD".
    auto const fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return find_currency([&](Cell const& word) {
        std::string_view const spelling = symbol::spelling(word.word2);
        if (spelling.size() != code.size()) return false;
        for (std::size_t i = 0; i < code.size(); ++i)
            if (fold(spelling[i]) != fold(code[i])) return false;
        return true;
    });
}

}

bool make_from_parts(
    Cell& cell, bool negative, std::string_view currency, std::string_view integral, std::string_view fraction)
{
    // Index 0 stands for an amount with no currency.
    std::uint32_t index = 0;
    if (!currency.empty()) {
        // Only the first three characters of the code are looked up.
        std::int32_t const found = currency_index(currency.substr(0, 3));
        if (found < 0) return false;
        index = static_cast<std::uint32_t>(found);
    }
    Digits digits {};
    int position = integral_digits;
    // Fills from the units digit at position 17 leftward, skipping "'" separators.
    for (std::size_t i = integral.size(); i-- > 0;) {
        char const c = integral[i];
        if (c == '\'') continue;
        if (position == 0) {
            // Once 17 digits are placed, only leading zeros may remain: "000123" is accepted,
            // while an 18-digit "100000000000000000" fails on its leading 1.
            if (c != '0') return false; // an 18th significant integral digit
            continue;
        }
        digits[static_cast<std::size_t>(--position)] = static_cast<std::uint8_t>(c - '0');
    }
    // Decimals start at position 18; after position 22 the rest are dropped, so ".123456" keeps
    // 12345.
    position = integral_digits;
    for (char const c : fraction) {
        if (position == digit_count) break; // decimals beyond the fifth are dropped
        if (c == '\'') continue;
        digits[static_cast<std::size_t>(position++)] = static_cast<std::uint8_t>(c - '0');
    }
    Cell const made = pack(digits, negative, index);
    // The cell is written only here, after every check has passed; its flags other than the type
    // and the sign are kept, and pack has already cleared the sign of a zero.
    cell = Cell { (cell.header & ~(cell::type_mask | sign_flag)) | made.header, made.word1, made.word2, made.word3 };
    return true;
}

// ---- Currencies ---------------------------------------------------------------------------------------

std::int32_t currency_index(SymbolId symbol)
{
    // Compares canonical symbols, so spelling variants that resolve to the same symbol match.
    SymbolId const canonical = symbol::resolve(symbol);
    return find_currency([&](Cell const& word) { return symbol::resolve(word.word2) == canonical; });
}

Cell currency_word(std::uint32_t index)
{
    Cell const list = system_members::currency_list();
    // Answers none! for index 0, for an index past the end of the list, or when no list is set.
    if (index == 0 || !type_ids::is_list(cell::type_of(list)) || series::length_of(list) < index) return none_value;
    // Index is 1-based, offset by the series index.
    Cell word = node::buffer(list.word2)->head_cell()[list.word1 + index - 1];
    if (!type_ids::is_all_word(cell::type_of(word))) return none_value;
    // Whatever kind of word the list holds comes back as a plain word, without its new-line flag.
    cell::set_type(word, type_ids::word);
    cell::clear_new_line(word);
    return word;
}

// ---- Conversions --------------------------------------------------------------------------------------

Cell from_integer(std::int32_t number)
{
    Digits digits {};
    // Widening to 64 bits lets -2147483648 be negated to 2147483648 without overflow.
    std::int64_t magnitude = number < 0 ? -std::int64_t { number } : number;
    // Writes from the units position leftward; a 32-bit number has at most 10 digits, so it never
    // passes position 1.
    for (int position = integral_digits; magnitude != 0; --position) {
        digits[static_cast<std::size_t>(position - 1)] = static_cast<std::uint8_t>(magnitude % 10);
        magnitude /= 10;
    }
    return pack(digits, number < 0, 0);
}

std::int32_t to_integer(Cell const& value)
{
    std::uint64_t magnitude = 0;
    // Reads only positions 1 to 17, which drops the fraction and truncates towards zero; 17 digits
    // stay below 10^17 and fit in 64 bits.
    for (int position = 1; position <= integral_digits; ++position)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(get_digit(value, position));
    bool const negative = sign_of(value) < 0;
    // A negative amount may reach 2147483648, because -2^31 is a valid 32-bit integer.
    if (magnitude > (negative ? 2147483648u : 2147483647u)) {
        Cell const datatype = datatype::make(type_ids::integer);
        fire_error(err::script::type_limit, &datatype);
    }
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : magnitude);
}

double to_float(Cell const& value)
{
    if (zero_q(value)) return 0.0;
    // Holds 22 digits and the point, such as "00000000000000012.50000"; from_text is given the end
    // pointer, so no terminator is written.
    char text[digit_count + 2]; // the digits and the point
    char* end = text;
    for (int position = 1; position <= digit_count; ++position) {
        if (position == integral_digits + 1) *end++ = '.';
        *end++ = static_cast<char>('0' + get_digit(value, position));
    }
    double const magnitude = float_::from_text(text, end, 0, nullptr);
    return sign_of(value) < 0 ? -magnitude : magnitude;
}

bool float_too_big_q(double number)
{
    // Exactly 10^17 is already out of range, since it needs an 18th integral digit.
    return std::fabs(number) >= 1e17;
}

bool float_too_small_q(double number)
{
    // 0.00001 itself is allowed, as is zero.
    return number != 0 && std::fabs(number) < 1e-5;
}

Cell from_float(double number, FloatMode mode)
{
    auto const refuse = [&] {
        Cell const datatype = datatype::make(type_id);
        Cell const given = float_::make(number);
        fire_error(err::script::bad_make_arg, &datatype, &given);
    };
    if (!std::isfinite(number) || float_too_small_q(number) || float_too_big_q(number)) refuse();
    int point = 0;
    bool negative = false;
    // The shortest digits come back with the decimal exponent in `point` and the sign in
    // `negative`.
    std::string_view const shortest = float_::to_text(number, 0, point, negative, float_::KeepZero::No);
    if (point == float_::zero_decimal_point) return zero();
    // The digits are 0.d1d2... x 10^point: digit k lands at position 18 - point + k.
    auto const count = static_cast<int>(shortest.size());
    // count - point is the number of decimals: 1.234567 gives "1234567" with point 1, so 6
    // decimals, which is refused when strict. Leniency lets the loop below stop at position 22 and
    // drop the 7.
    if (mode == FloatMode::Strict && count - point > fraction_digits) refuse();
    Digits digits {};
    for (int k = 0; k < count; ++k) {
        // For 12.5 the digits "125" with point 2 land at positions 16, 17 and 18.
        int const position = integral_digits + 1 - point + k;
        if (position > digit_count) break;
        digits[static_cast<std::size_t>(position - 1)]
            = static_cast<std::uint8_t>(shortest[static_cast<std::size_t>(k)] - '0');
    }
    return pack(digits, negative, 0);
}

// ---- Arithmetic ---------------------------------------------------------------------------------------

Cell add(Cell const& a, Cell const& b)
{
    // Signs come from sign_of, so a zero with a stray sign bit counts as positive.
    return signed_sum(unpack(a), sign_of(a) < 0, unpack(b), sign_of(b) < 0, currency_of(a));
}

Cell subtract(Cell const& a, Cell const& b)
{
    // Flipping b's sign turns subtraction into a sum: 3 - 5 becomes 3 + -5, so 5 - 3 = 2 with the
    // negative sign, -2.
    return signed_sum(unpack(a), sign_of(a) < 0, unpack(b), sign_of(b) > 0, currency_of(a));
}

// The product of the two magnitudes needs at most as many digits as they have significant digits
// together, so 28 of them fit a 32-digit work area; more could not survive the truncation to 22.
Cell multiply(Cell const& a, Cell const& b)
{
    bool const negative = sign_of(a) * sign_of(b) < 0;
    if (zero_q(a) || zero_q(b)) return zero(currency_of(a));
    // Operands with more than 28 significant digits between them give a product of at least 10^27,
    // which is still 10^22 or more after five digits are dropped.
    if (significant_digits(a) + significant_digits(b) > 28) limit_reached();
    auto const x_count = static_cast<std::size_t>(significant_digits(a));
    auto const y_count = static_cast<std::size_t>(significant_digits(b));
    Digits const x = unpack(a);
    Digits const y = unpack(b);
    std::array<std::uint8_t, 32> work {}; // least significant first
    // Long multiplication, least significant digit first. A product of the integers of units is in
    // units of 0.00001 squared: 1.5 x 2 is 150000 x 200000 = 30000000000.
    for (std::size_t i = 0; i < y_count; ++i) {
        std::uint8_t const y_digit = y[digit_count - 1 - i];
        int carry = 0;
        for (std::size_t j = 0; j < x_count; ++j) {
            int const digit = work[i + j] + x[digit_count - 1 - j] * y_digit + carry;
            work[i + j] = static_cast<std::uint8_t>(digit % 10);
            carry = digit / 10;
        }
        work[i + x_count] = static_cast<std::uint8_t>(carry);
    }
    // Five decimals are dropped; what is left must fit 22 digits and not be zero.
    for (std::size_t k = digit_count + fraction_digits; k < work.size(); ++k)
        if (work[k] != 0) limit_reached();
    Digits product {};
    // Drops the five lowest digits: 30000000000 becomes 300000, which is 3.00000.
    for (std::size_t k = 0; k < digit_count; ++k) product[digit_count - 1 - k] = work[k + fraction_digits];
    // A non-zero product that truncates to nothing, such as 0.00001 x 0.00001, raises type-limit.
    if (all_zero(product)) limit_reached();
    return pack(product, negative, currency_of(a));
}

Cell divide(Cell const& a, Cell const& b)
{
    // The divisor is checked first, so 0 / 0 raises zero-divide rather than answering zero.
    if (zero_q(b)) fire_error(err::math::zero_divide);
    if (zero_q(a)) return zero(currency_of(a));
    bool const negative = sign_of(a) * sign_of(b) < 0;
    // Dividing the scaled dividend gives the quotient in units: 1 / 3 is 100000 x 10^5 / 300000 =
    // 33333, which is 0.33333.
    Division const division = long_division(unpack(a), unpack(b), true);
    // The quotient has 27 digits: more than 22 significant ones cannot be held.
    for (std::size_t k = 0; k < fraction_digits; ++k)
        if (division.quotient[k] != 0) limit_reached();
    // The first five of the 27 digits were checked to be zero; the last 22 form the result.
    // 0.00001 / 3 gives all zeros and raises type-limit.
    Digits quotient {};
    std::copy(division.quotient.begin() + fraction_digits, division.quotient.end(), quotient.begin());
    if (all_zero(quotient)) limit_reached();
    return pack(quotient, negative, currency_of(a));
}

Cell remainder(Cell const& a, Cell const& b)
{
    if (zero_q(b)) fire_error(err::math::zero_divide);
    // The unscaled division of the two unit counts gives a remainder already in units; the sign
    // comes from a alone, so -7 rem 2 is -1.
    return pack(long_division(unpack(a), unpack(b), false).remainder, sign_of(a) < 0, currency_of(a));
}

bool even_multiple_q(Cell const& multiple, Cell const& scale)
{
    if (zero_q(multiple)) return true;
    // The parity of the integer quotient's last digit decides: 0.3 and 0.1 give 30000 / 10000 = 3,
    // which is odd.
    return long_division(unpack(multiple), unpack(scale), false).quotient[digit_count - 1] % 2 == 0;
}

std::int32_t compare_amounts(Cell const& a, Cell const& b)
{
    std::int32_t const sign_a = sign_of(a);
    std::int32_t const sign_b = sign_of(b);
    if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
    std::int32_t const order = compare_digits(unpack(a), unpack(b));
    // Signs decide first; for two negatives the magnitude order is reversed, so -5 against -3
    // answers -1.
    return sign_a < 0 ? -order : order;
}

std::int32_t compare_with_currency(Cell const& a, Cell const& b)
{
    std::uint32_t const currency_a = currency_of(a);
    std::uint32_t const currency_b = currency_of(b);
    if (currency_a != currency_b) {
        // An amount with no currency sorts before any with one.
        if (currency_a == 0 || currency_b == 0) return currency_a == 0 ? -1 : 1;
        std::string_view const code_a = symbol::spelling(currency_word(currency_a).word2);
        std::string_view const code_b = symbol::spelling(currency_word(currency_b).word2);
        // Codes are compared byte by byte; equal spellings fall through to the amounts.
        if (code_a != code_b) return code_a < code_b ? -1 : 1;
    }
    return compare_amounts(a, b);
}

bool same_currency_q(Cell const& a, Cell const& b, bool strict)
{
    std::uint32_t const currency_a = currency_of(a);
    std::uint32_t const currency_b = currency_of(b);
    if (strict) return currency_a == currency_b;
    // When not strict, an amount with no currency agrees with any currency.
    return currency_a == 0 || currency_b == 0 || currency_a == currency_b;
}

// ---- Text ---------------------------------------------------------------------------------------------

std::int32_t format(Cell const& value, Cell& buffer, std::int32_t limit, MoneyStyle style)
{
    Cell const kept = value; // the value may lie in a buffer that appending moves
    std::int32_t decimals = 2;
    Cell const setting = system_members::money_digits();
    if (cell::type_of(setting) == type_ids::integer) decimals = integer::get(setting);
    // With two decimals by default, a setting above 5 or `all` gives five; a setting of 0 or less
    // writes no point.
    if (style.all || decimals > fraction_digits) decimals = fraction_digits;

    // sign_of ignores the sign of a zero, so no "-0" is written.
    if (sign_of(kept) < 0) limit = string::append_ascii(buffer, "-", limit);
    if (std::uint32_t const currency = currency_of(kept); currency != 0) {
        Cell const word = currency_word(currency);
        // The code is written only while the list still holds a word at the index.
        if (cell::type_of(word) == type_ids::word) {
            // Keeps the code text rooted while the splice may allocate.
            Rooted code(symbol::text_of(*symbol::get(word.word2)));
            string::splice(buffer, *code, -1, 0, false, string::SpliceMode::Append);
            limit -= static_cast<std::int32_t>(series::length_of(*code));
        }
    }
    char text[40]; // "$", 17 digits with 5 separators, the point and 5 decimals
    char* end = text;
    *end++ = '$';
    // An amount below 1 starts past position 17, so a single "0" stands before the point.
    int const first = digit_count - significant_digits(kept) + 1;
    if (first > integral_digits) *end++ = '0';
    for (int position = first; position <= integral_digits; ++position) {
        *end++ = static_cast<char>('0' + get_digit(kept, position));
        // A separator follows positions 2, 5, 8, 11 and 14, each ahead of a group of three:
        // 1234567 becomes 1'234'567.
        if (style.group && (position + 1) % 3 == 0 && position != integral_digits) *end++ = '\'';
    }
    if (decimals > 0) {
        *end++ = '.';
        // Decimals are cut without rounding: 1.23999 with two decimals is written as 1.23.
        for (int position = integral_digits + 1; position <= integral_digits + decimals; ++position)
            *end++ = static_cast<char>('0' + get_digit(kept, position));
    }
    return string::append_ascii(buffer, { text, static_cast<std::size_t>(end - text) }, limit);
}

}
