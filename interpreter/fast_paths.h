// Fast paths of the evaluator: an infix operator between two numbers (integer! or float!) is computed in
// place, without a call frame, with the results the operator's action gives.
#pragma once

#include <array>
#include <cstdint>

#include "datatypes/float.h"
#include "datatypes/logic.h"
#include "datatypes/op.h"
#include "runtime/cell.h"
#include "runtime/operations.h"

namespace xol::interp::fast {

// Applies a fast case (operation_code, not 0) to two integer! cells as apply_known does; the cases it
// leaves (overflow, division) are here.
bool apply_code(std::uint8_t code, Cell& left, Cell const& right);

namespace detail {

// A fast case as one byte: 1 + the MathOp of an arithmetic or bitwise action (1 to 8), then the CompareOp
// of a comparison native after them (9 to 15). Dense, so that a switch on a code is one table.
constexpr std::uint8_t math_code(MathOp op)
{
    return static_cast<std::uint8_t>(1 + static_cast<unsigned>(op));
}
inline constexpr std::uint8_t first_compare_code = math_code(MathOp::Xor) + 1;
constexpr std::uint8_t compare_code(CompareOp op)
{
    return static_cast<std::uint8_t>(first_compare_code + static_cast<unsigned>(op));
}

inline constexpr std::uint32_t coded_indexes = 32;

// The fast case of each action index, then of each native index, below coded_indexes; 0 for none.
inline constexpr std::array<std::uint8_t, coded_indexes> action_codes = [] {
    std::array<std::uint8_t, coded_indexes> codes {};
    codes[11] = math_code(MathOp::Add);
    codes[12] = math_code(MathOp::Divide);
    codes[13] = math_code(MathOp::Multiply);
    codes[16] = math_code(MathOp::Remainder);
    codes[18] = math_code(MathOp::Subtract);
    codes[21] = math_code(MathOp::And);
    codes[23] = math_code(MathOp::Or);
    codes[24] = math_code(MathOp::Xor);
    return codes;
}();
inline constexpr std::array<std::uint8_t, coded_indexes> native_codes = [] {
    std::array<std::uint8_t, coded_indexes> codes {};
    codes[25] = compare_code(CompareOp::Equal);
    codes[26] = compare_code(CompareOp::NotEqual);
    codes[27] = compare_code(CompareOp::StrictEqual);
    codes[28] = compare_code(CompareOp::Lesser);
    codes[29] = compare_code(CompareOp::Greater);
    codes[30] = compare_code(CompareOp::LesserOrEqual);
    codes[31] = compare_code(CompareOp::GreaterOrEqual);
    return codes;
}();

}

// Whether a fast case is a comparison, and which.
constexpr bool is_comparison(std::uint8_t code)
{
    return code >= detail::first_compare_code;
}
constexpr CompareOp comparison_of(std::uint8_t code)
{
    return static_cast<CompareOp>(code - detail::first_compare_code);
}

// The operator's fast case as one byte, 0 when it has none: what an analysed body keeps instead of the op!
// value it read. One table look-up: the infix lookahead asks it of every operator it meets.
inline std::uint8_t operation_code(Cell const& op_value)
{
    std::uint32_t const index = op_value.word1 + 1;
    if (index >= detail::coded_indexes) return 0;
    TypeId const wrapped = op::wrapped_type(op_value);
    if (wrapped == type_ids::action) return detail::action_codes[index];
    if (wrapped == type_ids::native) return detail::native_codes[index];
    return 0;
}

// The fast case of a native or action value (an op! unwrapped), 0 when it has none.
inline std::uint8_t function_code(Cell const& function)
{
    std::uint32_t const index = function.word1 + 1;
    if (index >= detail::coded_indexes) return 0;
    TypeId const type = cell::type_of(function);
    if (type == type_ids::action) return detail::action_codes[index];
    if (type == type_ids::native) return detail::native_codes[index];
    return 0;
}

// A fast case on two integer! cells, the result replacing `left`: the common ones in place, the rest
// (overflow, an inexact quotient, a division by zero or by -1) through apply_code. False (nothing changed)
// for a division the action refuses.
[[gnu::always_inline]] inline bool apply_known(std::uint8_t code, Cell& left, Cell const& right)
{
    std::int32_t const a = static_cast<std::int32_t>(left.word2);
    std::int32_t const b = static_cast<std::int32_t>(right.word2);
    std::int32_t result = 0;
    switch (code) {
    case detail::math_code(MathOp::Add):
        if (__builtin_add_overflow(a, b, &result)) return apply_code(code, left, right);
        break;
    case detail::math_code(MathOp::Subtract):
        if (__builtin_sub_overflow(a, b, &result)) return apply_code(code, left, right);
        break;
    case detail::math_code(MathOp::Multiply):
        if (__builtin_mul_overflow(a, b, &result)) return apply_code(code, left, right);
        break;
    case detail::math_code(MathOp::Divide):
        if (b == 0 || b == -1 || a % b != 0) return apply_code(code, left, right);
        result = a / b;
        break;
    case detail::math_code(MathOp::Remainder):
        if (b == 0 || b == -1) return apply_code(code, left, right);
        result = a % b;
        break;
    case detail::math_code(MathOp::And):
        result = a & b;
        break;
    case detail::math_code(MathOp::Or):
        result = a | b;
        break;
    case detail::math_code(MathOp::Xor):
        result = a ^ b;
        break;
    case detail::compare_code(CompareOp::Equal):
    case detail::compare_code(CompareOp::StrictEqual):
        left = logic::make(a == b);
        return true;
    case detail::compare_code(CompareOp::NotEqual):
        left = logic::make(a != b);
        return true;
    case detail::compare_code(CompareOp::Lesser):
        left = logic::make(a < b);
        return true;
    case detail::compare_code(CompareOp::Greater):
        left = logic::make(a > b);
        return true;
    case detail::compare_code(CompareOp::LesserOrEqual):
        left = logic::make(a <= b);
        return true;
    case detail::compare_code(CompareOp::GreaterOrEqual):
        left = logic::make(a >= b);
        return true;
    default:
        return apply_code(code, left, right);
    }
    left = cell::make(type_ids::integer, 0, static_cast<std::uint32_t>(result), 0);
    return true;
}

// A fast case on two numbers of which one at least is a float! and the other an integer! or a float!, the
// result replacing `left` as the actions give it: the arithmetic in doubles (an integer! taken as its
// double, the result a float!, a division by zero an infinity or NaN as the float! action makes it), the
// orderings (false with NaN), equality as float! compares it (nearly equal); remainder as the float! action
// takes it (float_::do_math: by zero NaN, by an infinity the dividend). False (nothing changed) for what the
// actions do otherwise: the bitwise operations, strict equality across the two types.
[[gnu::always_inline]] inline bool apply_floats(std::uint8_t code, Cell& left, Cell const& right)
{
    auto const number = [](Cell const& value) {
        return cell::type_of(value) == type_ids::integer ? static_cast<double>(static_cast<std::int32_t>(value.word2))
                                                         : cell::float_payload(value);
    };
    double const a = number(left);
    double const b = number(right);
    double result = 0;
    switch (code) {
    case detail::math_code(MathOp::Add):
        result = a + b;
        break;
    case detail::math_code(MathOp::Subtract):
        result = a - b;
        break;
    case detail::math_code(MathOp::Multiply):
        result = a * b;
        break;
    case detail::math_code(MathOp::Divide):
        result = a / b;
        break;
    case detail::math_code(MathOp::Remainder):
        result = float_::do_math(a, b, MathOp::Remainder);
        break;
    case detail::compare_code(CompareOp::Equal):
        left = logic::make(float_::almost_equal_q(a, b));
        return true;
    case detail::compare_code(CompareOp::NotEqual):
        left = logic::make(!float_::almost_equal_q(a, b));
        return true;
    case detail::compare_code(CompareOp::StrictEqual):
        if (cell::type_of(left) != cell::type_of(right)) return false;
        left = logic::make(a == b);
        return true;
    case detail::compare_code(CompareOp::Lesser):
        left = logic::make(a < b);
        return true;
    case detail::compare_code(CompareOp::Greater):
        left = logic::make(a > b);
        return true;
    case detail::compare_code(CompareOp::LesserOrEqual):
        left = logic::make(a <= b);
        return true;
    case detail::compare_code(CompareOp::GreaterOrEqual):
        left = logic::make(a >= b);
        return true;
    default:
        return false;
    }
    left = cell::make(type_ids::float_);
    cell::set_float_payload(left, result);
    return true;
}

// Whether apply_floats has the case: the arithmetic and the comparisons.
constexpr bool takes_floats(std::uint8_t code)
{
    switch (code) {
    case detail::math_code(MathOp::Add):
    case detail::math_code(MathOp::Subtract):
    case detail::math_code(MathOp::Multiply):
    case detail::math_code(MathOp::Divide):
    case detail::math_code(MathOp::Remainder):
        return true;
    default:
        return is_comparison(code);
    }
}

// A left operand with a new-line marker is left to the action: the actions' arithmetic keeps the marker on
// its result, which takes the operand's place, where the fast cases make new cells.
[[gnu::always_inline]] inline bool marked(Cell const& left)
{
    return (left.header & cell::new_line_flag) != 0;
}

// A fast case on two number cells: apply_known for two integer! cells, apply_floats when a float! takes
// part. False (nothing changed) for other types, for a left operand with a new-line marker and for what
// the actions must do themselves.
[[gnu::always_inline]] inline bool apply_numbers(std::uint8_t code, Cell& left, Cell const& right)
{
    TypeId const left_type = cell::type_of(left);
    TypeId const right_type = cell::type_of(right);
    if (marked(left)) [[unlikely]]
        return false;
    if (left_type == type_ids::integer && right_type == type_ids::integer) return apply_known(code, left, right);
    if ((left_type != type_ids::float_ && left_type != type_ids::integer)
        || (right_type != type_ids::float_ && right_type != type_ids::integer))
        return false;
    return apply_floats(code, left, right);
}

}
