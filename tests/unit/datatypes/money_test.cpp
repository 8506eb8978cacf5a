// The decimal engine under money!: the five operations against 128-bit integer arithmetic on many random
// operands (1 to 22 digits, both signs, zero, each side of every limit), with their overflow, underflow and
// division by zero; the integer and float conversions; the formatting of the digits.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "datatypes/money.h"
#include "datatypes/symbol.h"
#include "interpreter/boot.h"
#include "scalar_fixture.h"

using namespace xol;

namespace {

using Int128 = __int128;

// The engine alone; the text and the currencies need the library's currency list and money-digits option.
using MoneyTest = RuntimeTest;
// Fixture for the tests that format text or look up currencies: it runs the library boot after the
// base set-up, so the currency list exists before any test body runs.
struct MoneyTextTest : RuntimeTest {
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // Comes after RuntimeTest::SetUp, so the library loads into the runtime the base fixture
        // has just prepared.
        boot::run_library();
    }
};

// Multiplies by ten exponent times, so an exponent of 0 (or a negative one) gives 1. __int128
// holds up to about 1.7 x 10^38, and the largest power used here is 10^27.
Int128 power_of_ten(int exponent)
{
    Int128 result = 1;
    for (int i = 0; i < exponent; ++i) result *= 10;
    return result;
}

// Every engine result at or beyond plus or minus this value is an overflow. The largest storable
// magnitude is limit - 1, that is digit_count nines.
Int128 const limit = power_of_ten(money::digit_count); // the first magnitude that does not fit

// A money! of an amount in units of 0.00001 (|amount| below 10^22).
Cell money_of(Int128 amount)
{
    // Fills the digits from the last position down to position 1, so position 1 ends up holding
    // the most significant digit. For example, 123 puts 3, 2 and 1 into positions digit_count,
    // digit_count-1 and digit_count-2. Digits beyond digit_count would be dropped, which is why
    // the bound in the comment above must hold.
    Cell value = money::zero();
    bool const negative = amount < 0;
    Int128 magnitude = negative ? -amount : amount;
    for (int position = money::digit_count; position >= 1; --position) {
        money::set_digit(value, position, static_cast<std::int32_t>(magnitude % 10));
        magnitude /= 10;
    }
    // The sign bit is set only for a nonzero amount, so a zero made here never carries a negative
    // sign.
    money::set_negative(value, negative && amount != 0);
    return value;
}

// Reverses money_of by reading positions 1 to digit_count with the most significant first, then
// applying the sign reported by sign_of.
Int128 amount_of(Cell const& value)
{
    Int128 magnitude = 0;
    for (int position = 1; position <= money::digit_count; ++position)
        magnitude = magnitude * 10 + money::get_digit(value, position);
    return money::sign_of(value) < 0 ? -magnitude : magnitude;
}

// Gives the decimal text of an __int128, which std::to_string has no overload for. The assertions
// compare these texts so that a mismatch prints readable digits, e.g. -120 gives "-120".
std::string text_of(Int128 amount)
{
    if (amount == 0) return "0";
    std::string digits;
    bool const negative = amount < 0;
    for (Int128 rest = negative ? -amount : amount; rest != 0; rest /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    return negative ? "-" + digits : digits;
}

// Random amounts of 1 to 22 digits, and the values on each side of every limit the engine has.
std::vector<Int128> sample_amounts(std::size_t random_count)
{
    // Hand-picked values: 99999, 100000 and 100001 straddle one whole unit (10^5 units of
    // 0.00001), and 50000 is one half.
    std::vector<Int128> amounts { 0, 1, 5, 9, 10, 99999, 100000, 100001, 50000 };
    // For each exponent this adds 10^e - 1 and 10^e. It skips 10^digit_count, which would not fit.
    for (int exponent = 1; exponent <= money::digit_count; ++exponent) {
        amounts.push_back(power_of_ten(exponent) - 1);
        if (exponent < money::digit_count) amounts.push_back(power_of_ten(exponent));
    }
    amounts.push_back(5 * power_of_ten(money::digit_count - 1)); // the first digits of two add up to 10
    // 2147483647.99999, the largest amount that to_integer still accepts once the decimals are
    // truncated.
    amounts.push_back(Int128 { 2147483647 } * 100000 + 99999);
    // 2147483648.00000, the first positive whole amount outside the int32 range.
    amounts.push_back(Int128 { 2147483648 } * 100000);
    // A fixed seed makes the random amounts, and therefore any failing pair, the same on every
    // run.
    std::mt19937_64 generator(20270101);
    std::uniform_int_distribution<int> length(1, money::digit_count);
    std::uniform_int_distribution<int> digit(0, 9);
    for (std::size_t i = 0; i < random_count; ++i) {
        int const digits = length(generator);
        // The leading digit is kept between 1 and 9, so the amount has exactly `digits` digits.
        Int128 amount = 1 + digit(generator) % 9;
        for (int k = 1; k < digits; ++k) amount = amount * 10 + digit(generator);
        amounts.push_back(amount);
    }
    // The size is captured before the loop, so only the original amounts are negated. Negating 0
    // just adds a second zero.
    std::size_t const count = amounts.size();
    for (std::size_t i = 0; i < count; ++i) amounts.push_back(-amounts[i]);
    return amounts;
}

enum class Outcome { Value, Limit, ZeroDivide };

struct Expected {
    Outcome outcome;
    Int128 value = 0;
};

// Classifies an exact result: for example, limit - 1 plus 1 equals limit and is expected to raise
// type_limit.
Expected expected_of(Int128 result)
{
    if (result >= limit || result <= -limit) return { Outcome::Limit };
    return { Outcome::Value, result };
}

using Operation = Cell (*)(Cell const&, Cell const&);

// Runs one operation on two fresh money! values and records any raised error id through raised_by.
// It then checks the value, the error or the zero-sign rule, depending on the expected outcome.
// Finally it confirms that the left operand was not modified by the operation.
void expect_operation(char const* name, Operation operation, Int128 a, Int128 b, Expected const& expected)
{
    Cell const left = money_of(a);
    Cell const right = money_of(b);
    // Initialised so that result is defined even when the operation raises before assigning it.
    Cell result = money::zero();
    std::optional<ErrorId> const raised = raised_by([&] { result = operation(left, right); });
    std::string const where = std::string(name) + " " + text_of(a) + " " + text_of(b);
    switch (expected.outcome) {
    case Outcome::Value:
        ASSERT_EQ(raised, std::nullopt) << where;
        ASSERT_EQ(text_of(amount_of(result)), text_of(expected.value)) << where;
        // A zero result such as -5 + 5 must come back without the negative bit.
        ASSERT_FALSE(expected.value == 0 && money::negative_bit(result)) << where << ": a zero keeps no sign";
        break;
    case Outcome::Limit:
        ASSERT_EQ(raised, err::script::type_limit) << where;
        break;
    case Outcome::ZeroDivide:
        ASSERT_EQ(raised, err::math::zero_divide) << where;
        break;
    }
    ASSERT_EQ(amount_of(left), a) << where << ": the operands stay as they were";
}

}

// Every operation on two amounts, as the oracle computes it.
void expect_all_operations(Int128 a, Int128 b)
{
    Int128 const scale = 100000; // 10^5: one unit of the last decimal
    // Sums and differences of two 22-digit magnitudes fit easily in __int128, so the oracle
    // computes them directly.
    expect_operation("add", money::add, a, b, expected_of(a + b));
    expect_operation("subtract", money::subtract, a, b, expected_of(a - b));

    // The product is in units of 10^-10: it overflows from 10^27 on, checked before it is formed.
    Int128 const magnitude_a = a < 0 ? -a : a;
    Int128 const magnitude_b = b < 0 ? -b : b;
    Expected product { Outcome::Limit };
    // This guard keeps a * b below 10^27 before it is formed, which also keeps the oracle's own
    // __int128 product from overflowing (two 22-digit factors could reach 10^44). Any larger
    // product is expected to raise Limit.
    if (magnitude_b == 0 || magnitude_a <= (power_of_ten(27) - 1) / magnitude_b) {
        Int128 const truncated = a * b / scale;
        // A product of two nonzero amounts that truncates to zero counts as an underflow: 1 x
        // 50000 gives 50000 / 100000 = 0, so Limit is expected.
        product = truncated == 0 && a != 0 && b != 0 ? Expected { Outcome::Limit } : expected_of(truncated);
    }
    expect_operation("multiply", money::multiply, a, b, product);

    // Both stay ZeroDivide unless the divisor is nonzero.
    Expected quotient { Outcome::ZeroDivide };
    Expected rest { Outcome::ZeroDivide };
    if (b != 0) {
        // The dividend is scaled first so the quotient keeps five decimals. C++ division truncates
        // toward zero, and a nonzero dividend whose quotient truncates to 0 (1 / largest, say) is
        // an underflow.
        Int128 const truncated = a * scale / b;
        quotient = truncated == 0 && a != 0 ? Expected { Outcome::Limit } : expected_of(truncated);
        // C++ % takes the sign of the dividend and stays below |b|, so the remainder can never
        // overflow: -700000 % 200000 gives -100000.
        rest = expected_of(a % b);
    }
    expect_operation("divide", money::divide, a, b, quotient);
    expect_operation("remainder", money::remainder, a, b, rest);
}

TEST_F(MoneyTest, TheFiveOperationsAgreeWith128BitIntegers)
{
    // Every pair of the limits' neighbours, then pairs of random amounts.
    std::vector<Int128> const limits = sample_amounts(0);
    // sample_amounts(0) gives 55 values plus their negations, which is 110. That yields 12100
    // ordered pairs, each run through all five operations.
    for (Int128 const a : limits)
        for (Int128 const b : limits) expect_all_operations(a, b);
    // 4055 amounts and their negations, 8110 in all. A separate seeded generator then draws 6000
    // pairs from them.
    std::vector<Int128> const randoms = sample_amounts(4000);
    std::mt19937_64 generator(7);
    std::uniform_int_distribution<std::size_t> pick(0, randoms.size() - 1);
    for (int i = 0; i < 6000; ++i) expect_all_operations(randoms[pick(generator)], randoms[pick(generator)]);
}

TEST_F(MoneyTest, EdgeCasesOfTheOperations)
{
    Int128 const largest = limit - 1;
    Int128 const half = 5 * power_of_ten(21);
    // largest + 1 reaches exactly limit, which raises.
    expect_operation("add", money::add, largest, 1, { Outcome::Limit });
    // 5 x 10^21 twice is exactly 10^22, the case where the first digits sum to 10.
    expect_operation("add", money::add, half, half, { Outcome::Limit });
    expect_operation("add", money::add, -largest, largest, { Outcome::Value, 0 });
    // Unlike the trailing note, the expectation is Limit: the product truncates to zero, which
    // counts as an underflow.
    expect_operation("multiply", money::multiply, 1, 50000, { Outcome::Limit }); // 0.00001 x 0.5 is zero
    // 1 / 3: 100000 x 100000 / 300000 truncates to 33333.
    expect_operation("divide", money::divide, 100000, 300000, { Outcome::Value, 33333 });
    // Truncation is toward zero, so the result is -33333 and not -33334.
    expect_operation("divide", money::divide, -100000, 300000, { Outcome::Value, -33333 });
    expect_operation("divide", money::divide, 200000, 300000, { Outcome::Value, 66666 });
    // 10^16 / 0.5 is 2 x 10^16: it fits, though the dividend's digits and the divisor's look too many.
    expect_operation("divide", money::divide, power_of_ten(21), 50000, { Outcome::Value, 2 * power_of_ten(21) });
    // largest / 1 would need largest x 10^5 units, far past the limit.
    expect_operation("divide", money::divide, largest, 1, { Outcome::Limit });
    // The quotient truncates to zero from a nonzero dividend, so this raises instead of returning
    // 0.
    expect_operation("divide", money::divide, 1, largest, { Outcome::Limit });
    expect_operation("remainder", money::remainder, -700000, 200000, { Outcome::Value, -100000 });
    // A dividend smaller than the divisor comes back unchanged as the remainder.
    expect_operation("remainder", money::remainder, 1, largest, { Outcome::Value, 1 });
}

TEST_F(MoneyTest, IntegerConversionsAreExactAndTruncate)
{
    // Covers both int32 extremes. Each value must convert to number x 10^5 units, convert back
    // unchanged and carry currency 0.
    for (std::int32_t const number : { 0, 1, -1, 42, -2147483647 - 1, 2147483647, 1000000000, -999999999 }) {
        Cell const value = money::from_integer(number);
        EXPECT_EQ(amount_of(value), Int128 { number } * 100000) << number;
        EXPECT_EQ(money::to_integer(value), number) << number;
        EXPECT_EQ(money::currency_of(value), 0u);
    }
    struct Case {
        Int128 amount;
        std::optional<std::int32_t> expected;
    };
    // to_integer drops the decimals toward zero (99999 gives 0, -199999 gives -1). Only whole
    // parts outside the int32 range raise type_limit.
    Case const cases[] = {
        { Int128 { 2147483647 } * 100000 + 99999, 2147483647 },
        { -(Int128 { 2147483648 } * 100000 + 50000), -2147483647 - 1 },
        { Int128 { 2147483648 } * 100000, std::nullopt },
        { -(Int128 { 2147483649 } * 100000), std::nullopt },
        { limit - 1, std::nullopt },
        { 99999, 0 },
        { -199999, -1 },
    };
    for (Case const& c : cases) {
        std::int32_t got = 0;
        std::optional<ErrorId> const raised = raised_by([&] { got = money::to_integer(money_of(c.amount)); });
        if (c.expected) {
            EXPECT_EQ(raised, std::nullopt) << text_of(c.amount);
            EXPECT_EQ(got, *c.expected) << text_of(c.amount);
        } else {
            EXPECT_EQ(raised, err::script::type_limit) << text_of(c.amount);
        }
    }
}

// A float whose shortest text has at most five decimals becomes exactly those digits and converts back to
// the same double.
TEST_F(MoneyTest, FloatsWithAtMostFiveDecimalsRoundTrip)
{
    std::mt19937_64 generator(42);
    // Fifteen significant digits at most: every such decimal survives the trip through a double.
    std::uniform_int_distribution<std::int64_t> units(-999999999999999LL, 999999999999999LL);
    std::uniform_int_distribution<int> decimals(0, 5);
    for (int i = 0; i < 20000; ++i) {
        // The step is 10^(5 - decimals). With 2 decimals the step is 1000, and rounding the units
        // down to a multiple of 1000 leaves at most two decimals.
        std::int64_t step = 1;
        for (int k = decimals(generator); k < 5; ++k) step *= 10;
        std::int64_t const amount = units(generator) / step * step;
        // The units are turned into the double they denote, for example 123400 becomes 1.234.
        double const number = static_cast<double>(amount) / 100000.0;
        Cell const value = money::from_float(number, money::FloatMode::Strict);
        ASSERT_EQ(amount_of(value), Int128 { amount }) << number;
        // The conversion back must give the identical double, not just a close one.
        ASSERT_EQ(money::to_float(value), number) << number;
    }
    struct Case {
        double number;
        std::optional<Int128> strict;
        std::optional<Int128> lenient;
    };
    // Strict refuses a sixth decimal, while Lenient truncates it toward zero (0.123456 gives
    // 12345, -0.123456 gives -12345). A nonzero value that would truncate to zero, an integer part
    // beyond the digits, infinity and NaN are refused in both modes. 2.675 becoming 267500 shows
    // that the shortest decimal text is what gets converted.
    Case const cases[] = {
        { 0.1, 10000, 10000 },
        { 2.675, 267500, 267500 },
        { 0.0, 0, 0 },
        { -0.0, 0, 0 },
        { 0.00001, 1, 1 },
        { 0.123456, std::nullopt, 12345 },
        { -0.123456, std::nullopt, -12345 },
        { 1e-6, std::nullopt, std::nullopt },
        { -1e-6, std::nullopt, std::nullopt },
        { 1e17, std::nullopt, std::nullopt },
        // The shortest text of the double nearest 99999999999999984 is 9999999999999998e1.
        { 99999999999999984.0, Int128 { 99999999999999980 } * 100000, Int128 { 99999999999999980 } * 100000 },
        { 9999999999999998.0, Int128 { 9999999999999998 } * 100000, Int128 { 9999999999999998 } * 100000 },
        { 1e16, power_of_ten(21), power_of_ten(21) },
        { 1.0 / 0.0, std::nullopt, std::nullopt },
        { 0.0 / 0.0, std::nullopt, std::nullopt },
    };
    // Every case is tried in both modes, and a refusal must raise bad_make_arg.
    for (Case const& c : cases) {
        for (money::FloatMode const mode : { money::FloatMode::Strict, money::FloatMode::Lenient }) {
            std::optional<Int128> const expected = mode == money::FloatMode::Strict ? c.strict : c.lenient;
            Cell value = money::zero();
            std::optional<ErrorId> const raised = raised_by([&] { value = money::from_float(c.number, mode); });
            if (expected) {
                EXPECT_EQ(raised, std::nullopt) << c.number;
                EXPECT_EQ(text_of(amount_of(value)), text_of(*expected)) << c.number;
            } else {
                EXPECT_EQ(raised, err::script::bad_make_arg) << c.number;
            }
        }
    }
}

TEST_F(MoneyTextTest, TextGroupsThousandsAndCutsDecimals)
{
    struct Case {
        Int128 amount;
        bool all, group;
        char const* text;
    };
    // all selects five decimals instead of two, and group inserts an apostrophe every three
    // integer digits. Extra decimals are cut, so 999999 units (9.99999) print as $9.99.
    Case const cases[] = {
        { 123450000, false, true, "$1'234.50" },
        { -123450000, false, false, "-$1234.50" },
        { 25000, true, false, "$0.25000" },
        { 150000000000, false, true, "$1'500'000.00" },
        { 999999, false, true, "$9.99" }, // cut, not rounded
        { 0, false, true, "$0.00" },
        { limit - 1, true, true, "$99'999'999'999'999'999.99999" },
        { -(limit - 1), false, false, "-$99999999999999999.99" },
        { 1, true, true, "$0.00001" },
        { 100000000, false, true, "$1'000.00" },
        { 10000000, false, true, "$100.00" },
    };
    for (Case const& c : cases) {
        Rooted buffer(string::make(16));
        // The buffer starts at capacity 16 and grows as needed: the longest expected text is well
        // over 16 characters.
        money::format(money_of(c.amount), *buffer, 100, { .all = c.all, .group = c.group });
        EXPECT_EQ(string::to_utf8(*buffer), c.text) << text_of(c.amount);
    }
    Cell value = money_of(-123450000);
    // Attaches the currency by its index in the library's list, so the code shows up ahead of the
    // dollar sign.
    money::set_currency(value, static_cast<std::uint32_t>(money::currency_index(symbol::make("USD"))));
    EXPECT_EQ(formed(value).text, "-USD$1'234.50");
    EXPECT_EQ(molded(value).text, "-USD$1234.50");
    EXPECT_EQ(molded(value, true).text, "-USD$1234.50000");
    // "-USD$1'234.50" is 13 characters, so the remaining limit after forming drops from 100 to 87.
    EXPECT_EQ(formed(value).limit, 100 - 13);
}

TEST_F(MoneyTextTest, CurrenciesAreFoundCaseBlindWithinTheFirst255)
{
    auto const index = [](std::string_view code) { return money::currency_index(symbol::make(code)); };
    // Lookup is case-blind and needs exactly three letters. Index 1 is AED, and an unknown or
    // two-letter code gives -1.
    EXPECT_EQ(index("AED"), 1);
    EXPECT_EQ(index("usd"), index("USD"));
    EXPECT_GT(index("XOL"), 0);
    EXPECT_EQ(index("ZZZ"), -1);
    EXPECT_EQ(index("US"), -1);
    Cell const word = money::currency_word(1);
    EXPECT_EQ(symbol::spelling(word.word2), "AED");
    EXPECT_EQ(money::currency_index(word.word2), 1);
    // Index 0 and index 171 both give none instead of a code word.
    EXPECT_EQ(cell::type_of(money::currency_word(0)), type_ids::none);
    EXPECT_EQ(cell::type_of(money::currency_word(171)), type_ids::none);
    Cell made = money::zero();
    // The arguments are negative, code, integer part with apostrophes, and fraction digits.
    // "0001'234" and "5678901" become 1234.5678901, cut to five decimals, which is 123456789
    // units.
    EXPECT_TRUE(money::make_from_parts(made, true, "eur", "0001'234", "5678901"));
    EXPECT_EQ(amount_of(made), -123456789);
    EXPECT_EQ(money::currency_of(made), static_cast<std::uint32_t>(index("EUR")));
    // The codes of literals, compared by text: case-blind, three letters, in the list.
    EXPECT_TRUE(money::make_from_parts(made, false, "usd", "1", ""));
    EXPECT_EQ(money::currency_of(made), static_cast<std::uint32_t>(index("USD")));
    EXPECT_TRUE(money::make_from_parts(made, false, "AED", "1", ""));
    EXPECT_EQ(money::currency_of(made), 1u);
    EXPECT_FALSE(money::make_from_parts(made, false, "US", "1", ""));
    EXPECT_FALSE(money::make_from_parts(made, false, "ZZZ", "1", ""));
    EXPECT_FALSE(money::make_from_parts(made, false, "QQQ", "1", ""));
    // Eighteen integer digits are too many, since only digit_count - 5 integer digits fit.
    EXPECT_FALSE(money::make_from_parts(made, false, "", "123456789012345678", ""));
    // Leading zeros do not count: after the zeros, 17 significant digits remain, and those fit.
    EXPECT_TRUE(money::make_from_parts(made, false, "", "00012345678901234567", ""));
}
