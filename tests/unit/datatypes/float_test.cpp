// float!: tolerant and exact equality, NaN in comparisons, the number former with and without the pretty
// flag, arithmetic with its result types, rounding, and conversions.

#include <bit>
#include <cmath>
#include <limits>

#include "datatypes/binary.h"
#include "datatypes/compare.h"
#include "runtime/series.h"
#include "scalar_fixture.h"

using namespace xol;

namespace {

using FloatTest = ScalarTest;

// Shared special values for the case tables; NaN never equals itself, so the tables use it to
// check that every comparison involving NaN comes out false.
double const not_a_number = std::numeric_limits<double>::quiet_NaN();
double const inf = std::numeric_limits<double>::infinity();

// Moves x up by count representable doubles, toward positive infinity. A count of 0 returns x
// unchanged, and infinity stays infinity. For a negative x such as -1e300, each step shrinks the
// magnitude.
double ulps_above(double x, int count)
{
    for (int i = 0; i < count; ++i) x = std::nextafter(x, inf);
    return x;
}

// Single-precision twin of the helper above. Overload resolution picks it for float arguments, so
// each step is one float place and not one double place.
float ulps_above(float x, int count)
{
    for (int i = 0; i < count; ++i) x = std::nextafter(x, std::numeric_limits<float>::infinity());
    return x;
}

// Builds a float cell and then relabels its type, so percent and time cells carry the same double
// payload as a plain float of that value.
Cell typed(TypeId type, double value)
{
    Cell result = float_::make(value);
    cell::set_type(result, type);
    return result;
}

// The pretty flag for one test, put back afterwards.
struct PrettyFlag {
    // Saves the global flag before overwriting it, so the destructor can restore whatever an
    // earlier test or fixture had set.
    explicit PrettyFlag(bool on)
        : m_before(float_::state.pretty)
    {
        float_::state.pretty = on;
    }
    ~PrettyFlag() { float_::state.pretty = m_before; }
    // Copying is deleted so that only one object restores the saved value; a copy's destructor
    // would otherwise write the flag back a second time.
    PrettyFlag(PrettyFlag const&) = delete;
    PrettyFlag& operator=(PrettyFlag const&) = delete;

private:
    bool m_before;
};

}

// Tolerant equality: within 10 units in the last place, or closer than the double epsilon, so tiny values
// of opposite sign are equal.
TEST(FloatAlmostEqual, Cases)
{
    struct Case {
        double a, b;
        bool equal;
    };
    Case const cases[] = {
        { 1.0, 1.0, true },
        { 0.0, -0.0, true },
        { 1.0, ulps_above(1.0, 10), true },
        { 1.0, ulps_above(1.0, 11), false },
        { 1e300, ulps_above(1e300, 10), true }, // the tolerance scales with the magnitude
        { 1e300, ulps_above(1e300, 11), false },
        { -1e300, ulps_above(-1e300, 10), true },
        { 1e-300, -1e-300, true },
        { 0.1 + 0.2, 0.3, true },
        { 1.0, 1.0000001, false },
        { inf, inf, true },
        { inf, -inf, false },
        { std::numeric_limits<double>::max(), inf, true }, // adjacent bit patterns
        { not_a_number, not_a_number, false },
        { not_a_number, 1.0, false },
    };
    // Each case is checked in both argument orders because the tolerance must be symmetric. In
    // particular, the 10-place boundary must hold whichever value is the larger.
    for (auto const& c : cases) {
        EXPECT_EQ(float_::almost_equal_q(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(float_::almost_equal_q(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(FloatAlmostEqual, SinglePrecision)
{
    float const finf = std::numeric_limits<float>::infinity();
    struct Case {
        float a, b;
        bool equal;
    };
    Case const cases[] = {
        { 1.0F, 1.0F, true },
        { 1.0F, ulps_above(1.0F, 10), true },
        { 1.0F, ulps_above(1.0F, 11), false },
        { -1.0F, ulps_above(-1.0F, 10), true },
        { 0.0F, -0.0F, true },
        { finf, finf, true },
        { finf, -finf, false },
        { finf, std::numeric_limits<float>::max(), true }, // within 0x100000 patterns
        { finf, 1.0F, false },
        { std::numeric_limits<float>::quiet_NaN(), 1.0F, false },
    };
    // Only one order is checked here. The infinity-versus-max case passes only because the float
    // tolerance near infinity is much wider than 10 places.
    for (auto const& c : cases) EXPECT_EQ(float_::almost_equal32_q(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(FloatBits, Predicates)
{
    // Each call takes two 32-bit words of a double's bit pattern. The third call uses the pattern
    // the test names as infinity and expects it not to count as NaN.
    EXPECT_TRUE(float_::nan_bits_q(0, 0x7FF80000));
    EXPECT_TRUE(float_::nan_bits_q(1, 0xFFF00000));
    EXPECT_FALSE(float_::nan_bits_q(0, 0x7FF00000)) << "infinity";
    EXPECT_TRUE(float_::infinite_q(-inf));
    // NaN is accepted by this predicate too, so a caller cannot use it alone to tell infinity from
    // NaN.
    EXPECT_TRUE(float_::infinite_q(not_a_number));
    EXPECT_FALSE(float_::infinite_q(1e308));
}

TEST_F(FloatTest, Compare)
{
    struct Case {
        Cell a, b;
        CompareOp op;
        bool expected;
    };
    // Equality-style operations are tolerant while ordering is exact. 0.1 + 0.2 is Equal to 0.3,
    // so NotEqual is false, yet it is also Greater, because its double is one place above 0.3.
    // StrictEqual is exact, Same compares bit patterns, and FindEqual also tells a float from a
    // percent.
    Case const cases[] = {
        { float_::make(0.1 + 0.2), float_::make(0.3), CompareOp::Equal, true },
        { float_::make(0.1 + 0.2), float_::make(0.3), CompareOp::StrictEqual, false },
        { float_::make(0.1 + 0.2), float_::make(0.3), CompareOp::NotEqual, false },
        { float_::make(0.1 + 0.2), float_::make(0.3), CompareOp::Greater, true },
        { float_::make(0.0), float_::make(-0.0), CompareOp::StrictEqual, true },
        { float_::make(0.0), float_::make(-0.0), CompareOp::Same, false }, // bit patterns differ
        { float_::make(2.0), float_::make(2.0), CompareOp::Same, true },
        { float_::make(2.0), integer::make(2), CompareOp::Equal, true },
        { float_::make(2.0), integer::make(2), CompareOp::StrictEqual, false },
        { float_::make(2.0), integer::make(3), CompareOp::Lesser, true },
        { float_::make(0.5), typed(type_ids::percent, 0.5), CompareOp::Equal, true },
        { float_::make(0.5), typed(type_ids::percent, 0.5), CompareOp::FindEqual, false },
        { float_::make(not_a_number), float_::make(not_a_number), CompareOp::Equal, false },
        { float_::make(not_a_number), float_::make(not_a_number), CompareOp::StrictEqual, false },
        { float_::make(not_a_number), float_::make(not_a_number), CompareOp::FindEqual, false },
        { float_::make(not_a_number), float_::make(1.0), CompareOp::Lesser, false },
        { float_::make(not_a_number), float_::make(1.0), CompareOp::LesserOrEqual, false },
        { float_::make(not_a_number), float_::make(1.0), CompareOp::Greater, false },
        { float_::make(not_a_number), float_::make(1.0), CompareOp::GreaterOrEqual, false },
        { float_::make(1.0), float_::make(not_a_number), CompareOp::Lesser, false },
        { float_::make(1.0), float_::make(not_a_number), CompareOp::Greater, false },
        { float_::make(-inf), float_::make(-1e308), CompareOp::Lesser, true },
        { float_::make(1.0), none_value, CompareOp::Equal, false },
    };
    // The failure message prints the left operand and the numeric code of the operation, so a
    // failing row can be found in the table.
    for (Case const& c : cases)
        EXPECT_EQ(actions::compare(c.a, c.b, c.op), c.expected)
            << float_::get(c.a) << " code " << static_cast<int>(c.op);
    // Against none, Equal just answers false, but an ordering operation raises an error instead.
    EXPECT_EQ(raised_by([] { actions::compare(float_::make(1.0), none_value, CompareOp::Greater); }),
        err::script::invalid_compare);
    // The Sort operation yields an ordering result of -1 for a smaller left value, rather than a
    // truth value.
    EXPECT_EQ(float_::compare(float_::make(1.0), float_::make(2.0), CompareOp::Sort), -1);
}

TEST_F(FloatTest, FormNumber)
{
    struct Case {
        double value;
        int kind;
        bool pretty;
        char const* text;
    };
    // Rows pin the exact text. For example, 1e15 is still written out positionally while 1e16
    // switches to exponent form, and 17 significant digits are cut to 16, as in the
    // 1.234567890123457e17 row. Exponents have no plus sign or leading zeros. The pretty flag
    // turns 0.1 + 0.7 into 0.8 and 1e-20 into zero, but leaves 1/3 with all its digits.
    Case const cases[] = {
        { 3.0, 1, false, "3.0" },
        { -2.5, 1, false, "-2.5" },
        { 0.1, 1, false, "0.1" },
        { 0.0, 1, false, "0.0" },
        { 1e20, 1, false, "1.0e20" },
        { 1.5e-7, 1, false, "1.5e-7" },
        { 1.2345678901234567e-300, 1, false, "1.234567890123457e-300" },
        { 123456789012345678.0, 1, false, "1.234567890123457e17" },
        { 1e15, 1, false, "1000000000000000.0" },
        { 1e16, 1, false, "1.0e16" },
        { 123456.0, 1, false, "123456.0" },
        { 1.0 / 0.0, 1, false, "1.#INF" },
        { -1.0 / 0.0, 1, false, "-1.#INF" },
        { not_a_number, 1, false, "1.#NaN" },
        { 0.1 + 0.7, 1, false, "0.7999999999999999" },
        { 0.1 + 0.7, 1, true, "0.8" },
        { 1e-20, 1, false, "9.999999999999999e-21" },
        { 1e-5, 1, false, "1.0e-5" },
        { 1e-20, 1, true, "0.0" },
        { 1e-20, 2, true, "0%" },
        { 1e-20, 5, true, "0" },
        { 1.0 / 3.0, 1, false, "0.3333333333333333" },
        { 1.0 / 3.0, 1, true, "0.3333333333333333" },
        { 2.0 / 3.0, 1, false, "0.6666666666666666" },
        { 1.1 * 1.1, 1, false, "1.21" },
        { 1.5, 0, false, "1.5" },
        { 2.0, 0, false, "2.0" },
        { 1.0 / 3.0, 0, false, "0.3333333" },
        { 50.0, 2, false, "50%" },
        { 12.5, 3, false, "12.5%" },
        { 1.0 / 3.0, 4, false, "0.333333" },
        { 2.0, 4, false, "2" },
        { 2.0, 5, false, "2" },
        { 1e-5, 5, false, "1e-5" },
    };
    for (Case const& c : cases) {
        // Built inside the loop, so each row sets its own flag and the destructor restores the
        // previous value at the end of every iteration. One row therefore cannot leak its flag
        // into the next.
        PrettyFlag const pretty(c.pretty);
        EXPECT_EQ(float_::form_number(c.value, c.kind), c.text)
            << c.value << " kind " << c.kind << (c.pretty ? " pretty" : "");
    }
}

// form goes through the number former; mold writes the shortest text that reads back, pretty or not.
TEST_F(FloatTest, PrintedForms)
{
    struct Case {
        double value;
        char const* form;
        char const* mold;
    };
    // Form and mold differ only where tolerant rounding applies. 0.1 + 0.2 forms as 0.3 but molds
    // as 0.30000000000000004, so mold keeps the text that reads back exactly.
    Case const cases[] = {
        { 0.1, "0.1", "0.1" },
        { 3.0, "3.0", "3.0" },
        { 100.0, "100.0", "100.0" },
        { 1.0 / 3.0, "0.3333333333333333", "0.3333333333333333" },
        { 0.1 + 0.2, "0.3", "0.30000000000000004" },
        { 1e20, "1.0e20", "1.0e20" },
        { -0.0, "-0.0", "-0.0" },
        { 1.0 / 0.0, "1.#INF", "1.#INF" },
        { -1.0 / 0.0, "-1.#INF", "-1.#INF" },
        { not_a_number, "1.#NaN", "1.#NaN" },
    };
    for (Case const& c : cases) {
        Printed const form = formed(float_::make(c.value));
        Printed const mold = molded(float_::make(c.value));
        EXPECT_EQ(form.text, c.form) << c.value;
        EXPECT_EQ(mold.text, c.mold) << c.value;
        // The limit left after printing must equal 100 minus the text's length. For example,
        // "1.#INF" leaves 94, so the printers are expected to spend one unit per character
        // written.
        EXPECT_EQ(form.limit, 100 - static_cast<std::int32_t>(std::string(c.form).size()));
        EXPECT_EQ(mold.limit, 100 - static_cast<std::int32_t>(std::string(c.mold).size()));
    }
    EXPECT_FALSE(float_::FloatState {}.pretty) << "off from the start, as system/options/float/pretty? is";
    // Stays in force to the end of the test. The checks below then run with pretty on, and the
    // flag is restored when the test returns.
    PrettyFlag const pretty(true);
    EXPECT_EQ(formed(float_::make(0.1 + 0.7)).text, "0.8");
    // Without the pretty flag the same value forms as -0.0, as the table above shows. So the sign
    // of zero is dropped only in pretty form.
    EXPECT_EQ(formed(float_::make(-0.0)).text, "0.0") << "pretty: below the epsilon forms as zero";
    EXPECT_EQ(formed(float_::make(1e-20)).text, "0.0");
    // Mold ignores the pretty flag and still writes every digit needed to read the value back.
    EXPECT_EQ(molded(float_::make(0.1 + 0.7)).text, "0.7999999999999999");
}

TEST_F(FloatTest, DoMath)
{
    struct Case {
        double left, right;
        MathOp op;
        double expected;
    };
    // Division by zero yields a signed infinity rather than an error. The remainder takes its sign
    // from the left operand (-5.5 and 2.0 give -1.5), and a remainder by either infinity returns
    // the left value unchanged.
    Case const cases[] = {
        { 1.5, 2.25, MathOp::Add, 3.75 },
        { 1.5, 2.25, MathOp::Subtract, -0.75 },
        { 1.5, 2.0, MathOp::Multiply, 3.0 },
        { 1.0, 4.0, MathOp::Divide, 0.25 },
        { 1.0, 0.0, MathOp::Divide, inf },
        { -1.0, 0.0, MathOp::Divide, -inf },
        { 5.5, 2.0, MathOp::Remainder, 1.5 },
        { -5.5, 2.0, MathOp::Remainder, -1.5 },
        { 3.0, inf, MathOp::Remainder, 3.0 },
        { 3.0, -inf, MathOp::Remainder, 3.0 },
    };
    for (Case const& c : cases)
        EXPECT_EQ(float_::do_math(c.left, c.right, c.op), c.expected) << c.left << " op " << static_cast<int>(c.op);
    // NaN results come back as values, not errors. This covers 0/0, a remainder by zero, a
    // remainder with a NaN operand, and a remainder of an infinite left value.
    EXPECT_TRUE(std::isnan(float_::do_math(0.0, 0.0, MathOp::Divide)));
    EXPECT_TRUE(std::isnan(float_::do_math(1.0, 0.0, MathOp::Remainder)));
    EXPECT_TRUE(std::isnan(float_::do_math(1.0, not_a_number, MathOp::Remainder)));
    EXPECT_TRUE(std::isnan(float_::do_math(inf, inf, MathOp::Remainder)));
    EXPECT_TRUE(std::isnan(float_::do_math(inf, 2.0, MathOp::Remainder)));
    EXPECT_EQ(raised_by([] { float_::do_math(1.0, 2.0, MathOp::And); }), err::script::cannot_use);
}

// The result keeps the left operand's type, except that a time! on the right makes a time!.
TEST_F(FloatTest, ResultTypes)
{
    struct Case {
        Cell left, right;
        TypeId type;
        double value;
    };
    // A char on the right counts as its code, so 1.5 plus the char made from 2 gives 3.5. An
    // integer on the left still yields a float when the float action runs. A percent keeps its
    // type only when it is on the left.
    Case const cases[] = {
        { float_::make(1.5), integer::make(2), type_ids::float_, 3.5 },
        { float_::make(1.5), cell::make(type_ids::char_, 0, 2), type_ids::float_, 3.5 },
        { float_::make(1.5), typed(type_ids::percent, 0.5), type_ids::float_, 2.0 },
        { typed(type_ids::percent, 0.5), float_::make(1.5), type_ids::percent, 2.0 },
        { typed(type_ids::percent, 0.5), typed(type_ids::percent, 0.25), type_ids::percent, 0.75 },
        { float_::make(1.5), typed(type_ids::time, 60.0), type_ids::time, 61.5 },
        { typed(type_ids::time, 60.0), typed(type_ids::time, 1.0), type_ids::time, 61.0 },
        { typed(type_ids::time, 60.0), integer::make(2), type_ids::time, 62.0 },
        { integer::make(2), float_::make(0.5), type_ids::float_, 2.5 },
    };
    for (Case const& c : cases) {
        // The add action is called through the float type's table even when the left operand is an
        // integer, percent or time. This shows that the action accepts any of these on the left.
        Cell const result = run_frame(datatype::actions(type_ids::float_).add, c.left, c.right);
        EXPECT_EQ(cell::type_of(result), c.type) << "left type " << int(cell::type_of(c.left));
        EXPECT_EQ(float_::get(result), c.value);
    }
    TypeActions const& actions = datatype::actions(type_ids::float_);
    EXPECT_EQ(raised_by([&] { run_frame(actions.add, float_::make(1.0), none_value); }), err::script::invalid_type);
    // A char may be added to a float but not to a time; that pairing raises invalid_type instead
    // of using the char's code.
    EXPECT_EQ(raised_by([&] { run_frame(actions.add, typed(type_ids::time, 1.0), cell::make(type_ids::char_, 0, 1)); }),
        err::script::invalid_type);
    // Pair, tuple and point operands raise not_related from subtract, divide and remainder. This
    // is a different error from the invalid_type raised for none.
    EXPECT_EQ(raised_by([&] { run_frame(actions.subtract, float_::make(1.0), cell::make(type_ids::pair)); }),
        err::script::not_related);
    EXPECT_EQ(raised_by([&] { run_frame(actions.divide, float_::make(1.0), cell::make(type_ids::tuple)); }),
        err::script::not_related);
    EXPECT_EQ(raised_by([&] { run_frame(actions.remainder, float_::make(1.0), cell::make(type_ids::point2d)); }),
        err::script::not_related);
}

TEST_F(FloatTest, Round)
{
    // Each mode except Nearest sets exactly one flag in the options below. Nearest leaves all
    // flags false, so it is the default rounding.
    enum Mode { Nearest, Even, Down, HalfDown, Floor, Ceiling, HalfCeiling };
    struct Case {
        double value;
        Cell scale; // none: no /to
        Mode mode;
        Cell expected;
    };
    Cell const one = float_::make(1.0);
    // The unit's sign does not matter. 7.3 to 2 is 3.65 units, rounded to 4, giving 8; 7.3 to -2
    // rounded Down truncates 3.65 to 3, giving 6. Halves differ by mode: 2.5 gives 3 under
    // Nearest, 2 under Even and HalfDown, and -2.5 gives -2 under HalfCeiling.
    Case const cases[] = {
        { 2.5, integer::make(1), Nearest, integer::make(3) }, // an integer! scale gives an integer!
        { 2.5, one, Nearest, float_::make(3.0) },
        { 2.5, one, Even, float_::make(2.0) },
        { 3.5, one, Even, float_::make(4.0) },
        { -2.5, one, HalfCeiling, float_::make(-2.0) },
        { 2.5, one, HalfCeiling, float_::make(3.0) },
        { 2.5, one, HalfDown, float_::make(2.0) },
        { -2.5, one, Nearest, float_::make(-3.0) },
        { -2.7, one, Down, float_::make(-2.0) },
        { -2.1, one, Floor, float_::make(-3.0) },
        { 2.1, one, Ceiling, float_::make(3.0) },
        { 2.4, one, Nearest, float_::make(2.0) },
        { 2.5, none_value, Nearest, float_::make(3.0) },
        { -0.4, none_value, Nearest, float_::make(-0.0) },
        { 7.3, integer::make(2), Nearest, integer::make(8) },
        { 7.3, integer::make(-2), Down, integer::make(6) },
        { 1234.5, float_::make(100.0), Nearest, float_::make(1200.0) },
        { 1e300, one, Nearest, float_::make(1e300) }, // finer than the value's precision: unchanged
        { 1.5, float_::make(0.0), Nearest, float_::make(1.5) }, // a zero unit: unchanged
        { 3e-310, float_::make(1e-310), Nearest, float_::make(3e-310) },
    };
    TypeActions const& actions = datatype::actions(type_ids::float_);
    for (Case const& c : cases) {
        // The table uses none_value to mean no scale given, which is passed on as a null pointer.
        bool const has_scale = cell::type_of(c.scale) != type_ids::none;
        RoundOptions const options { .to = has_scale ? &c.scale : nullptr,
            .even = c.mode == Even,
            .down = c.mode == Down,
            .half_down = c.mode == HalfDown,
            .floor = c.mode == Floor,
            .ceiling = c.mode == Ceiling,
            .half_ceiling = c.mode == HalfCeiling };
        Cell const result = actions.round(float_::make(c.value), options);
        EXPECT_EQ(cell::type_of(result), cell::type_of(c.expected)) << c.value;
        // Integer results are compared exactly, and float results through the tolerant check. That
        // check treats 0.0 and -0.0 as equal, so the -0.4 row checks the value but not the sign of
        // the zero.
        if (cell::type_of(c.expected) == type_ids::integer)
            EXPECT_EQ(result, c.expected) << c.value;
        else
            EXPECT_TRUE(float_::almost_equal_q(float_::get(result), float_::get(c.expected)))
                << c.value << " gave " << float_::get(result);
    }

    Cell const cent = float_::make(0.01);
    // EXPECT_NEAR is used because 1.23 is not exactly representable, and the product of the unit
    // count and 0.01 may miss it by a place.
    EXPECT_NEAR(float_::get(actions.round(float_::make(1.2345), RoundOptions { .to = &cent })), 1.23, 1e-15);
    // A percent rounds to whole percents; its scale counts in percents.
    EXPECT_EQ(actions.round(typed(type_ids::percent, 0.125), RoundOptions {}), typed(type_ids::percent, 0.13));
    Cell const big = float_::make(1e308);
    // 1.7e308 rounded to the nearest multiple of 1e308 is 2e308, which exceeds the double range
    // and is reported as overflow rather than infinity.
    EXPECT_EQ(
        raised_by([&] { actions.round(float_::make(1.7e308), RoundOptions { .to = &big }); }), err::math::overflow);
    Cell const large_integer = integer::make(1);
    // An integer unit demands a result in the signed 32-bit range. Values beyond it, NaN and both
    // infinities all raise overflow instead of wrapping.
    for (double const out_of_range : { 1e10, -2147483649.0, not_a_number, HUGE_VAL, -HUGE_VAL })
        EXPECT_EQ(raised_by([&] { actions.round(float_::make(out_of_range), RoundOptions { .to = &large_integer }); }),
            err::math::overflow)
            << out_of_range;
    // -2147483648.4 lies below INT32_MIN, yet it rounds onto it, so the range test applies to the
    // rounded value and not to the input.
    EXPECT_EQ(
        actions.round(float_::make(-2147483648.4), RoundOptions { .to = &large_integer }), integer::make(INT32_MIN));
}

TEST_F(FloatTest, MakeAndTo)
{
    TypeActions const& actions = datatype::actions(type_ids::float_);
    Cell const prototype = datatype::make(type_ids::float_);
    EXPECT_EQ(actions.to(prototype, integer::make(-3), type_ids::float_), float_::make(-3.0));
    EXPECT_EQ(actions.make(prototype, cell::make(type_ids::char_, 0, 65), type_ids::float_), float_::make(65.0));
    EXPECT_EQ(actions.to(prototype, typed(type_ids::time, 90.5), type_ids::float_), float_::make(90.5));
    EXPECT_EQ(actions.to(prototype, float_::make(0.25), type_ids::percent), typed(type_ids::percent, 0.25));
    // none has no numeric value, so to rejects it with bad_to_arg.
    EXPECT_EQ(raised_by([&] { actions.to(prototype, none_value, type_ids::float_); }), err::script::bad_to_arg);

    // A block of two numbers: mantissa and decimal exponent.
    auto const block_of = [](std::initializer_list<Cell> values) {
        // Room for four cells is allocated although at most three are appended. The block cell
        // starts at index 0, so conversion sees every appended value.
        NodeId const node = series::alloc_cells(4);
        for (Cell const& value : values) *series::append_cell_raw(node) = value;
        return cell::make(type_ids::block, 0, node);
    };
    Rooted two(block_of({ integer::make(5), integer::make(2) }));
    // A two-number block is mantissa times ten to the exponent: 5 and 2 give 5 x 10^2 = 500.
    EXPECT_EQ(actions.to(prototype, *two, type_ids::float_), float_::make(500.0));
    Rooted fractional(block_of({ float_::make(1.5), float_::make(-1.9) }));
    // The exponent -1.9 acts as -1, giving 0.15, so a fractional exponent is cut toward zero
    // rather than rounded; rounding would give 0.015.
    EXPECT_DOUBLE_EQ(float_::get(actions.to(prototype, *fractional, type_ids::float_)), 0.15); // 1.5 x 10^-1
    Rooted three(block_of({ integer::make(5), integer::make(2), integer::make(1) }));
    // Exactly two values must remain from the index. A third value, or a non-number in either
    // place, raises bad_to_arg.
    EXPECT_EQ(raised_by([&] { actions.to(prototype, *three, type_ids::float_); }), err::script::bad_to_arg);
    Rooted wrong(block_of({ integer::make(5), none_value }));
    EXPECT_EQ(raised_by([&] { actions.to(prototype, *wrong, type_ids::float_); }), err::script::bad_to_arg);
    // Copying the cell and moving its index leaves the shared block untouched.
    Cell at_second = *three;
    at_second.word1 = 1; // two values from the index
    // From index 1 the values are 2 and 1, so the result is 2 x 10^1 = 20. The three-value block
    // that failed above is accepted once only two values remain.
    EXPECT_EQ(actions.to(prototype, at_second, type_ids::float_), float_::make(20.0));

    // Up to 8 bytes, big-endian; fewer act as leading zero bytes.
    std::uint8_t const one_and_half[] = { 0x3F, 0xF8, 0, 0, 0, 0, 0, 0, 0x99 };
    Rooted binary(binary::load(one_and_half));
    // The first call reads at most eight bytes from index 0, so the ninth byte does not affect the
    // result.
    EXPECT_EQ(actions.to(prototype, *binary, type_ids::float_), float_::make(1.5));
    binary->word1 = 7; // two bytes: 0x0099
    EXPECT_EQ(
        actions.to(prototype, *binary, type_ids::float_), float_::make(std::bit_cast<double>(std::uint64_t { 0x99 })));
}

TEST_F(FloatTest, UnaryActions)
{
    TypeActions const& actions = datatype::actions(type_ids::float_);
    EXPECT_EQ(run_frame(actions.absolute, float_::make(-2.5)), float_::make(2.5));
    // A negative value given by its raw bit pattern; absolute is expected to clear the sign and
    // give 1.0.
    EXPECT_EQ(run_frame(actions.absolute, float_::make(std::bit_cast<double>(std::uint64_t { 0xBFF00000 } << 32))),
        float_::make(1.0));
    EXPECT_EQ(actions.negate(float_::make(2.5)), float_::make(-2.5));
    EXPECT_EQ(actions.negate(float_::make(0.0)), float_::make(0.0)) << "0.0 - 0.0 is +0.0";
    // Parity is taken from the value cut toward zero. 3.7 counts as odd, 4.2 counts as even, and
    // -3.0 stays odd despite its sign.
    EXPECT_TRUE(actions.odd_q(float_::make(3.7)));
    EXPECT_TRUE(actions.odd_q(float_::make(-3.0)));
    EXPECT_TRUE(actions.even_q(float_::make(4.2)));
    EXPECT_FALSE(actions.even_q(float_::make(not_a_number)));
    EXPECT_FALSE(actions.odd_q(float_::make(not_a_number)));
    // NaN and both infinities are neither even nor odd, so both predicates answer false for them.
    for (double const infinite : { HUGE_VAL, -HUGE_VAL }) {
        EXPECT_FALSE(actions.even_q(float_::make(infinite)));
        EXPECT_FALSE(actions.odd_q(float_::make(infinite)));
    }
    EXPECT_TRUE(actions.even_q(float_::make(-1e300))) << "every float this large is even";
    // 3,000,000,001 exceeds the signed 32-bit range, so parity must be found without a 32-bit
    // integer conversion.
    EXPECT_TRUE(actions.odd_q(float_::make(3'000'000'001.0))) << "parity beyond the 32-bit range";
    EXPECT_EQ(run_frame(actions.power, float_::make(2.0), integer::make(3)), float_::make(8.0));
    // The exponent may be an integer or a float. 4 to the -0.5 gives 0.5, matched exactly because
    // that result is exactly representable.
    EXPECT_EQ(run_frame(actions.power, float_::make(4.0), float_::make(-0.5)), float_::make(0.5));
    EXPECT_EQ(raised_by([&] { run_frame(actions.power, float_::make(2.0), none_value); }), err::script::expect_arg);
    // The table entry for bitwise and is left null for floats, so dispatch finds no action there.
    EXPECT_EQ(actions.and_, nullptr) << "no bitwise actions on floats";
}
