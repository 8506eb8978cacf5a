// time!: the fields and their setters. Setting a field to the value it reads gives the same bits back, the
// other fields read as before, and a time without fields (not finite, or an hour beyond integer!) raises.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "datatypes/time.h"
#include "scalar_fixture.h"

using namespace xol;

namespace {

struct TimeTest : ScalarTest {
    void SetUp() override
    {
        ScalarTest::SetUp();
        datatype::register_(time::record);
    }
};

// The fields as paths and pick read and set them: 1 the hour, 2 the minute, 3 the second.
Cell field(double seconds, std::int32_t index)
{
    return datatype::actions(time::type_id).pick(time::make(seconds), index, integer::make(index));
}
std::int32_t get_hours(double seconds)
{
    return integer::get(field(seconds, 1));
}
std::int32_t get_minutes(double seconds)
{
    return integer::get(field(seconds, 2));
}
double get_seconds(double seconds)
{
    return float_::get(field(seconds, 3));
}

double set_field(double seconds, std::int32_t index, Cell const& new_value)
{
    Cell const value = time::make(seconds);
    Cell const element = integer::make(index);
    PathStep const step { .value = value,
        .element = element,
        .new_value = &new_value,
        .path = nullptr,
        .parent = nullptr,
        .previous_element = nullptr,
        .position = 1,
        .case_sensitive = false,
        .get = false,
        .last_element = true,
        .signal_owner = false };
    return time::get(datatype::actions(time::type_id).eval_path(step));
}
double set_hours(double seconds, std::int32_t hours)
{
    return set_field(seconds, 1, integer::make(hours));
}
double set_minutes(double seconds, std::int32_t minutes)
{
    return set_field(seconds, 2, integer::make(minutes));
}
double set_seconds(double seconds, double second)
{
    return set_field(seconds, 3, float_::make(second));
}

// Whole and fractional seconds of both signs, from a microsecond to the last hour that fits an integer!.
std::vector<double> sample_times()
{
    std::vector<double> times { 0.0, -0.0, 0.5, -0.5, 59.999, 3599.9999999, -3600.0, 5415.0, -5415.0, 7730941129200.0,
        -7730941129200.0, 7730941132799.75 };
    std::mt19937_64 generator(20260101);
    std::uniform_real_distribution<double> exponent(-6.0, 12.8);
    for (int i = 0; i < 4000; ++i) {
        double magnitude = std::pow(10.0, exponent(generator));
        if (i % 3 == 0) magnitude = std::round(magnitude); // whole seconds
        times.push_back((i & 1) != 0 ? -magnitude : magnitude);
    }
    return times;
}

bool same_bits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}

TEST_F(TimeTest, AFieldSetToItsReadingChangesNothing)
{
    for (double const seconds : sample_times()) {
        EXPECT_TRUE(same_bits(set_hours(seconds, get_hours(seconds)), seconds)) << seconds;
        EXPECT_TRUE(same_bits(set_minutes(seconds, get_minutes(seconds)), seconds)) << seconds;
        EXPECT_TRUE(same_bits(set_seconds(seconds, get_seconds(seconds)), seconds)) << seconds;
    }
}

// A field set within its range reads back as set; the other fields read as before (a new hour of the other
// sign moves the second's sign with the time's).
TEST_F(TimeTest, SettersInvertTheGetters)
{
    for (double const seconds : sample_times()) {
        std::int32_t const hours = get_hours(seconds);
        std::int32_t const minutes = get_minutes(seconds);
        double const second = get_seconds(seconds);
        if (std::fabs(seconds) > 1e12) continue; // beyond these sums' exact range

        double const new_minute = set_minutes(seconds, 17);
        EXPECT_EQ(get_minutes(new_minute), 17) << seconds;
        EXPECT_EQ(get_hours(new_minute), hours) << seconds;
        EXPECT_NEAR(get_seconds(new_minute), second, 1e-6) << seconds;

        double const new_second = set_seconds(seconds, std::signbit(seconds) ? -42.25 : 42.25);
        EXPECT_DOUBLE_EQ(std::fabs(get_seconds(new_second)), 42.25) << seconds;
        EXPECT_EQ(get_minutes(new_second), minutes) << seconds;
        EXPECT_EQ(get_hours(new_second), hours) << seconds;

        for (std::int32_t const new_hours : { -5, 7 }) {
            double const new_hour = set_hours(seconds, new_hours);
            EXPECT_EQ(get_hours(new_hour), new_hours) << seconds;
            EXPECT_EQ(get_minutes(new_hour), minutes) << seconds;
            EXPECT_NEAR(std::fabs(get_seconds(new_hour)), std::fabs(second), 1e-6) << seconds;
        }
    }
}

TEST_F(TimeTest, TimesWithoutFieldsRaiseOverflow)
{
    double const inf = std::numeric_limits<double>::infinity();
    for (double const seconds : { inf, -inf, std::numeric_limits<double>::quiet_NaN(), 7730941132800.0, -1e20 }) {
        EXPECT_EQ(raised_by([&] { get_hours(seconds); }), err::math::overflow) << seconds;
        EXPECT_EQ(raised_by([&] { get_minutes(seconds); }), err::math::overflow) << seconds;
        EXPECT_EQ(raised_by([&] { get_seconds(seconds); }), err::math::overflow) << seconds;
        EXPECT_EQ(raised_by([&] { set_minutes(seconds, 0); }), err::math::overflow) << seconds;
    }
    EXPECT_EQ(get_hours(7730941129200.0), 2147483647);
    EXPECT_EQ(get_hours(-7730941129200.0), -2147483647);
}
