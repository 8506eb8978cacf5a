// float!: the IEEE-754 double (words 2 and 3, low half first). Arithmetic follows the hardware (division
// by zero gives an infinity or NaN); equal? is tolerant to 10 units in the last place, strict-equal?
// exact. The module also holds the arithmetic body shared by percent! and time!, the number former used
// by percent!, time!, vector!, point2D! and point3D!, and the tolerant comparisons of the point types.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "datatypes/action_table.h"

namespace xol::float_ {

inline constexpr TypeId type_id = type_ids::float_;

inline constexpr double max_value = std::numeric_limits<double>::max();
inline constexpr double infinity = std::numeric_limits<double>::infinity();
inline constexpr double negative_infinity = -std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN(); // bits 0x7FF8000000000000

// The pretty flag: the value of system/options/float/pretty?, kept here by that field's change handler.
// Both start off, so that a float prints its digits (pretty forming shows a tiny value as 0.0); the flag
// never disagrees with the field, even before the options object exists.
struct FloatState {
    bool pretty = false;
};
extern FloatState state;

inline double get(Cell const& value)
{
    return cell::float_payload(value);
}
inline Cell make(double number)
{
    Cell value { type_id, 0, 0, 0 };
    cell::set_float_payload(value, number);
    return value;
}
void make_at(Cell& cell, double number); // keeps the cell's header flags
void set_result(double number); // into the current call's result cell

bool nan_bits_q(std::uint32_t low, std::uint32_t high);
bool infinite_q(double number); // not finite: an infinity or NaN

// Tolerant equality: NaN never; equal or closer than the double epsilon; else at most 10 units in the
// last place apart.
bool almost_equal_q(double a, double b);
// The same for single-precision values (the point types).
bool almost_equal32_q(float a, float b);

// The number's text for a kind of value, in a buffer shared by all callers: valid until the next call.
// Kinds: 0 "%.7g" with ".0", 1 "%.16g" with ".0" (float!), 2 "%.7g" with "%", 3 "%.13g" with "%",
// 4 six significant digits, 5 "%.7g". The pretty flag retries a text that ends in "01" or "99" with
// fewer digits and writes tiny magnitudes as zero.
std::string_view form_number(double number, int kind);

// The double result of add, subtract, multiply, divide or remainder; other codes raise script cannot-use.
double do_math(double left, double right, MathOp);

// The action body of add, subtract, multiply, divide and remainder for float!, percent! and time! left
// operands (and integer! ones whose right operand is one of those): left in the call's result cell, right
// after it.
void do_math_op(MathOp);

// float!'s compare and round, which integer! hands mixed cases to.
std::int32_t compare(Cell const& value1, Cell const& value2, CompareOp);
Cell round(Cell const& value, RoundOptions const&);

// A random double: a draw of the generator over 2^31 - 1, times the scale; with `secure`, two draws of the
// secure source combined, (b + a / (2^31 - 1)) / (2^31 / scale).
double random_value(double scale, bool secure);

extern DatatypeRecord const record; // no parent

}
