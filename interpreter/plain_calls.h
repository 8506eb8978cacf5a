// Calls a program answers in place, without a frame, when their arguments are plain values: the sign and
// zero tests, absolute, max and min, even? and odd?, not, round (without refinements), `to integer!` and
// `to float!` of a number; and on a block!, paren! or string! the position's queries and moves (length?,
// index?, head?, tail?, head, tail, next, back) and pick by an integer!.
// Nothing in such a call can fail, run code or allocate, so no error report, trace, collection or `stack`
// walk can tell it from the call; the answers are those the natives' and actions' own entries give. A case
// an entry would refuse or fail on, or one it answers by another type's entry (a type other than a number,
// absolute of -2147483648, a port's length), is left to the call.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "datatypes/char.h"
#include "datatypes/datatype.h"
#include "datatypes/float.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/native.h"
#include "datatypes/none.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "interpreter/actions_table.h"
#include "interpreter/natives/table.h"
#include "runtime/cell.h"

namespace xol::interp::fast {

enum class PlainCall : std::uint8_t {
    None,
    Negative,
    Positive,
    Sign,
    Zero,
    Absolute,
    Maximum,
    Minimum,
    Even,
    Odd,
    Not,
    Round,
    To,
    Length,
    Index,
    HeadQ,
    TailQ,
    Head,
    Tail,
    Next,
    Back,
    Pick
};

// What a native or action value is among the calls answered in place.
inline PlainCall plain_call_of(Cell const& function)
{
    std::int32_t const index = native::index_of(function);
    if (cell::type_of(function) == type_ids::action) {
        switch (index) {
        case actions::index_of("absolute"):
            return PlainCall::Absolute;
        case actions::index_of("even?"):
            return PlainCall::Even;
        case actions::index_of("odd?"):
            return PlainCall::Odd;
        case actions::index_of("length?"):
            return PlainCall::Length;
        case actions::index_of("index?"):
            return PlainCall::Index;
        case actions::index_of("head?"):
            return PlainCall::HeadQ;
        case actions::index_of("tail?"):
            return PlainCall::TailQ;
        case actions::index_of("head"):
            return PlainCall::Head;
        case actions::index_of("tail"):
            return PlainCall::Tail;
        case actions::index_of("next"):
            return PlainCall::Next;
        case actions::index_of("back"):
            return PlainCall::Back;
        case actions::index_of("pick"):
            return PlainCall::Pick;
        case actions::index_of("round"):
            return PlainCall::Round;
        case actions::index_of("to"):
            return PlainCall::To;
        default:
            return PlainCall::None;
        }
    }
    if (cell::type_of(function) != type_ids::native) return PlainCall::None;
    switch (index) {
    case natives::index_of("negative?"):
        return PlainCall::Negative;
    case natives::index_of("positive?"):
        return PlainCall::Positive;
    case natives::index_of("sign?"):
        return PlainCall::Sign;
    case natives::index_of("zero?"):
        return PlainCall::Zero;
    case natives::index_of("max"):
        return PlainCall::Maximum;
    case natives::index_of("min"):
        return PlainCall::Minimum;
    case natives::index_of("not"):
        return PlainCall::Not;
    default:
        return PlainCall::None;
    }
}

inline std::uint32_t arity_of(PlainCall call)
{
    return call == PlainCall::Maximum || call == PlainCall::Minimum || call == PlainCall::Pick || call == PlainCall::To
        ? 2
        : 1;
}

// The types of the argument numbered `argument` that `answer` gives an answer for (any other it leaves to the
// call); none listed for not, which answers for any value.
inline std::span<TypeId const> answered_types(PlainCall call, std::uint32_t argument)
{
    static constexpr TypeId numbers[] = { type_ids::integer, type_ids::float_ };
    static constexpr TypeId series[] = { type_ids::block, type_ids::paren, type_ids::string };
    static constexpr TypeId index[] = { type_ids::integer };
    static constexpr TypeId datatype[] = { type_ids::datatype };
    if (call == PlainCall::None || call == PlainCall::Not) return {};
    if (call == PlainCall::To) return argument == 0 ? std::span<TypeId const>(datatype) : numbers;
    if (call >= PlainCall::Length) return argument == 0 ? std::span<TypeId const>(series) : index;
    return numbers;
}

namespace detail {

[[gnu::always_inline]] inline bool is_number(Cell const& value)
{
    return cell::type_of(value) == type_ids::integer || cell::type_of(value) == type_ids::float_;
}

[[gnu::always_inline]] inline double number_of(Cell const& value)
{
    return cell::type_of(value) == type_ids::integer ? integer::get(value) : float_::get(value);
}

[[gnu::always_inline]] inline std::int32_t sign_of(Cell const& value)
{
    if (cell::type_of(value) == type_ids::integer) return integer::sign(integer::get(value));
    double const number = float_::get(value);
    return (number > 0.0) - (number < 0.0);
}

// max (`max`) or min of two numbers, as the native orders them: two integers directly; else a NaN wins (the
// first one), and otherwise the lesser by value; on equal values max keeps the first and min the second.
inline Cell const& extreme(bool max, Cell const& a, Cell const& b)
{
    if (cell::type_of(a) == type_ids::integer && cell::type_of(b) == type_ids::integer)
        return max == (integer::get(a) < integer::get(b)) ? b : a;
    double const x = number_of(a);
    double const y = number_of(b);
    if (std::isnan(x)) return a;
    if (std::isnan(y)) return b;
    return max == (x < y) ? b : a;
}

// to integer! or to float! (the datatype `target`) of a number, as those types' entries answer it: an
// integer! kept as it is, a float! cut toward zero; a float! past the integers is left to the call, which
// raises.
inline bool answer_to(Cell& target, Cell const& number)
{
    if (cell::type_of(target) != type_ids::datatype || !is_number(number)) return false;
    switch (datatype::get(target)) {
    case type_ids::integer: {
        if (cell::type_of(number) == type_ids::integer) {
            target = number;
            return true;
        }
        double const value = float_::get(number);
        if (integer::check_float_range(value)) return false;
        target = integer::make(static_cast<std::int32_t>(value));
        return true;
    }
    case type_ids::float_:
        target = float_::make(number_of(number));
        return true;
    default:
        return false;
    }
}

// The series whose navigation is series!'s own, unchanged by their types.
[[gnu::always_inline]] inline bool is_plain_series(Cell const& value)
{
    TypeId const type = cell::type_of(value);
    return type == type_ids::block || type == type_ids::paren || type == type_ids::string;
}

// The series call answered in the series' place, as series!'s entries answer it in their frame (an index
// past the tail, left by a series that shrank, counts as at the tail; next and back stay at the ends); pick
// by an integer!, as the action reads it: n counts from 1 at the position, -1 is the value before it, and a
// place outside the series gives none.
inline bool answer_series(PlainCall call, Cell& value, Cell const& argument)
{
    if (!is_plain_series(value)) return false;
    std::uint32_t const index = series::index_of(value);
    std::uint32_t const total = series::rs_total_length(value);
    switch (call) {
    case PlainCall::Length:
        value = integer::make(static_cast<std::int32_t>(series::length_of(value)));
        return true;
    case PlainCall::Index:
        value = integer::make(static_cast<std::int32_t>(index + 1));
        return true;
    case PlainCall::HeadQ:
        value = logic::make(index == 0);
        return true;
    case PlainCall::TailQ:
        value = logic::make(index >= total);
        return true;
    case PlainCall::Head:
        series::set_index(value, 0);
        return true;
    case PlainCall::Tail:
        series::set_index(value, total);
        return true;
    case PlainCall::Next:
        if (index + 1 <= total) series::set_index(value, index + 1);
        return true;
    case PlainCall::Back:
        if (index > 0) series::set_index(value, index - 1);
        return true;
    case PlainCall::Pick: {
        if (cell::type_of(argument) != type_ids::integer) return false;
        std::int64_t const n = integer::get(argument);
        std::int64_t const place = std::int64_t { index } + n - (n > 0 ? 1 : 0);
        if (n == 0 || place < 0 || place >= total) {
            value = none_value;
            return true;
        }
        SeriesBuffer* const buffer = series::buffer_of(value);
        if (cell::type_of(value) != type_ids::string) {
            value = buffer->head_cell()[place];
            return true;
        }
        std::uint32_t const unit = buffer->unit();
        value = char_::make(string::get_char(buffer->head_address() + place * unit, unit));
        return true;
    }
    default:
        return false;
    }
}

}

// Answers the call on its arguments (arity_of cells from `arguments`, whose types its spec accepts) in the
// first one's place, as the entry answers it in its frame's base; false, with nothing changed, where the
// entry is needed.
[[gnu::always_inline]] inline bool answer(PlainCall call, Cell* arguments)
{
    Cell& value = arguments[0];
    if (call == PlainCall::Not) {
        value = logic::make(!logic::true_q(value));
        return true;
    }
    if (call >= PlainCall::Length) return detail::answer_series(call, value, arguments[1]);
    if (!detail::is_number(value)) return call == PlainCall::To && detail::answer_to(value, arguments[1]);
    bool const integer = cell::type_of(value) == type_ids::integer;
    switch (call) {
    case PlainCall::Negative:
        value = logic::make(detail::sign_of(value) < 0);
        return true;
    case PlainCall::Positive:
        value = logic::make(detail::sign_of(value) > 0);
        return true;
    case PlainCall::Sign:
        value = integer::make(detail::sign_of(value));
        return true;
    case PlainCall::Zero:
        value = logic::make(integer ? value.word2 == 0 : float_::get(value) == 0.0);
        return true;
    case PlainCall::Absolute:
        // The action keeps the argument's cell, its payload made positive.
        if (!integer) {
            cell::set_float_payload(value, std::fabs(float_::get(value)));
            return true;
        }
        if (integer::get(value) == INT32_MIN) return false;
        value.word2 = static_cast<std::uint32_t>(std::abs(integer::get(value)));
        return true;
    case PlainCall::Maximum:
    case PlainCall::Minimum:
        if (!detail::is_number(arguments[1])) return false;
        value = detail::extreme(call == PlainCall::Maximum, value, arguments[1]);
        return true;
    case PlainCall::Even:
    case PlainCall::Odd:
        if (!integer) return false;
        value = logic::make(((value.word2 & 1) == 0) == (call == PlainCall::Even));
        return true;
    case PlainCall::Round:
        // An integer! is its own nearest; a float! goes half away from zero, as float! rounds it.
        if (!integer) value = float_::round(value, RoundOptions {});
        return true;
    default:
        return false;
    }
}

}
