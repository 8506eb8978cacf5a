// Tests of the clock: sleep lengths, calendar conversion in set zones, and the time of day.

#include "runtime/platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "runtime/platform/environment.h"

namespace {

// While set, the sleeps asked of the C library are kept here and end at once: a sleep of 2^63 ms is then
// read, not waited out.
std::vector<timespec>* kept_sleeps = nullptr;

}

// The test program's own nanosleep, which the clock's sleeps call instead of the C library's.
extern "C" int nanosleep(timespec const* request, timespec* remaining)
{
    // While a test collects sleeps, each request is recorded and reported as finished at once with
    // success. The test can then read the requested length without waiting, and `remaining` is
    // never written.
    if (kept_sleeps != nullptr) {
        kept_sleeps->push_back(*request);
        return 0;
    }
    using Sleep = int (*)(timespec const*, timespec*);
    // `RTLD_NEXT` finds the next `nanosleep` in lookup order after this program, which is the C
    // library's. Being a function-local static, it is looked up once, on the first real sleep.
    static auto const library_sleep = reinterpret_cast<Sleep>(dlsym(RTLD_NEXT, "nanosleep"));
    return library_sleep(request, remaining);
}

namespace xol::platform {
namespace {

// What one sleep asks of the OS: whole milliseconds, at least 1, saturating past 2^63.
TEST(Sleep, ClampsAndTruncatesToMilliseconds)
{
    struct Case {
        double seconds;
        std::int64_t milliseconds;
    };
    // Sleep lengths below 1 ms are raised to 1 ms, as are zero, negatives, NaN and -inf. Anything
    // longer is truncated, so 0.0019 s gives 1 ms and 0.0025 s gives 2 ms. 9.2e15 s is 9.2e18 ms,
    // which is under 2^63 and exact, while 9.3e15 s is 9.3e18 ms, which is over 2^63 and
    // saturates.
    Case const cases[] = {
        { 0.0, 1 }, { -0.0, 1 }, { 0.0004, 1 }, { 0.001, 1 }, { 0.0019, 1 }, { 0.0025, 2 }, { 1.5, 1500 },
        { 2.0, 2000 }, { -5.0, 1 }, { NAN, 1 }, { -INFINITY, 1 }, { INFINITY, INT64_MAX }, { 1e300, INT64_MAX },
        { 9.2e15, 9'200'000'000'000'000'000 }, { 9.3e15, INT64_MAX }, // past 2^63 ms
    };
    for (Case const& c : cases) {
        std::vector<timespec> requests;
        // The hook is set only around the call and cleared before the assertions. An `ASSERT` that
        // returns early therefore never leaves `kept_sleeps` pointing at this loop's dead vector.
        kept_sleeps = &requests;
        sleep(c.seconds);
        kept_sleeps = nullptr;
        // Because the hook reports success, exactly one `nanosleep` per `sleep` call is expected.
        ASSERT_EQ(requests.size(), 1u) << "seconds = " << c.seconds;
        // The milliseconds are split into a `timespec`. 1500 ms gives tv_sec 1 and tv_nsec
        // 500,000,000. `INT64_MAX` gives tv_sec 9223372036854775 and tv_nsec 807,000,000.
        EXPECT_EQ(requests[0].tv_sec, c.milliseconds / 1000) << "seconds = " << c.seconds;
        EXPECT_EQ(requests[0].tv_nsec, c.milliseconds % 1000 * 1'000'000) << "seconds = " << c.seconds;
    }
}

// This is a real sleep with no hook set, timed by both the standard steady clock and the clock's
// own `monotonic_milliseconds`.
TEST(SleepMilliseconds, SleepsAtLeastTheTime)
{
    auto start = std::chrono::steady_clock::now();
    std::int64_t const monotonic_start = monotonic_milliseconds();
    sleep_milliseconds(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_GE(monotonic_milliseconds() - monotonic_start, 30) << "the frame loop's clock moves with it";
}

// Zero and every negative length, including `INT64_MIN`, whose negation overflows, must return
// without sleeping. 500 ms is a loose bound for all three calls together.
TEST(SleepMilliseconds, ReturnsAtOnceForNothing)
{
    auto start = std::chrono::steady_clock::now();
    sleep_milliseconds(0);
    sleep_milliseconds(-1000);
    sleep_milliseconds(INT64_MIN);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The handler does nothing. Installing it replaces SIGUSR1's default action, which ends the
// process, so a signal only interrupts the sleep.
void ignore_signal(int) { }

TEST(SleepMilliseconds, ResumesAfterSignals)
{
    // `sa_flags` stays zero, so there is no `SA_RESTART`. Each signal makes the underlying
    // `nanosleep` return early, and `sleep_milliseconds` has to sleep again for the rest.
    struct sigaction action { };
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous { };
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    pthread_t sleeper = pthread_self();
    // Eight signals arrive about 10 ms apart, all within roughly the first 80 ms of the 150 ms
    // sleep.
    std::thread interrupter([sleeper] {
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    auto start = std::chrono::steady_clock::now();
    sleep_milliseconds(150);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The interrupter is joined before the previous action is restored, so no SIGUSR1 can arrive
    // under the default, terminating action.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    // A sleep that stopped at the first signal would have lasted only about 10 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(150));
}

TEST(WallClock, IsAfter2020AndInRange)
{
    WallTime now = wall_clock();
    EXPECT_GT(now.seconds, 1'577'836'800); // 2020-01-01
    EXPECT_GE(now.nanoseconds, 0);
    EXPECT_LT(now.nanoseconds, 1'000'000'000);
}

// In UTC mode the offset is always 0. The second of -1 checks that negative times fall back into
// 1969 rather than rounding toward the epoch. 951'782'400 lands on the leap day of 2000.
TEST(Calendar, ConvertsUtc)
{
    struct Case {
        std::int64_t seconds;
        CalendarTime expected;
    };
    Case const cases[] = {
        { 0, { 1970, 1, 1, 0, 0, 0, 0 } },
        { -1, { 1969, 12, 31, 23, 59, 59, 0 } },
        { 951'782'400, { 2000, 2, 29, 0, 0, 0, 0 } },
        { 1'796'904'000, { 2026, 12, 10, 12, 0, 0, 0 } },
        { 4'102'444'799, { 2099, 12, 31, 23, 59, 59, 0 } },
    };
    for (Case const& c : cases) {
        CalendarTime got = calendar(c.seconds, true);
        EXPECT_EQ(got.year, c.expected.year) << c.seconds;
        EXPECT_EQ(got.month, c.expected.month) << c.seconds;
        EXPECT_EQ(got.day, c.expected.day) << c.seconds;
        EXPECT_EQ(got.hour, c.expected.hour) << c.seconds;
        EXPECT_EQ(got.minute, c.expected.minute) << c.seconds;
        EXPECT_EQ(got.second, c.expected.second) << c.seconds;
        EXPECT_EQ(got.offset_minutes, 0) << c.seconds;
    }
}

// Sets TZ for one test and puts the old value back after.
class ZoneTest : public testing::Test {
protected:
    // `std::optional` keeps "TZ unset" apart from "TZ set", so `TearDown` puts back exactly what
    // was there.
    void SetUp() override { saved_ = get_env("TZ"); }
    void TearDown() override
    {
        if (saved_)
            set_env("TZ", *saved_);
        else
            unset_env("TZ");
    }

private:
    std::optional<std::string> saved_;
};

struct ZoneCase {
    char const* zone;
    std::int64_t seconds;
    CalendarTime expected;
};

// `ASSERT_TRUE` in a void helper returns only from the helper, so a failed `set_env` skips this
// case and the loop goes on.
void expect_local(ZoneCase const& c)
{
    ASSERT_TRUE(set_env("TZ", c.zone));
    // No tzset here: calendar must notice the change on its own.
    CalendarTime got = calendar(c.seconds, false);
    EXPECT_EQ(got.year, c.expected.year) << c.zone;
    EXPECT_EQ(got.month, c.expected.month) << c.zone;
    EXPECT_EQ(got.day, c.expected.day) << c.zone;
    EXPECT_EQ(got.hour, c.expected.hour) << c.zone;
    EXPECT_EQ(got.minute, c.expected.minute) << c.zone;
    EXPECT_EQ(got.second, c.expected.second) << c.zone;
    EXPECT_EQ(got.offset_minutes, c.expected.offset_minutes) << c.zone;
}

// POSIX offsets count west of UTC as positive. "IST-5:30" is 5:30 east, so second 0 reads 05:30
// with +330. "BRT3" is 3 hours west, giving 21:00 the day before with -180. "LMT0:01:30" is 90 s
// west, giving 23:58:30, and -90 s truncates to -1 minute, not -2.
TEST_F(ZoneTest, FollowsRuleStrings)
{
    ZoneCase const cases[] = {
        { "UTC0", 0, { 1970, 1, 1, 0, 0, 0, 0 } },
        { "IST-5:30", 0, { 1970, 1, 1, 5, 30, 0, 330 } },
        { "BRT3", 0, { 1969, 12, 31, 21, 0, 0, -180 } },
        { "NST3:30", 0, { 1969, 12, 31, 20, 30, 0, -210 } },
        { "NPT-5:45", 1'796'904'000, { 2026, 12, 10, 17, 45, 0, 345 } },
        // Offsets with seconds: the minutes are truncated toward zero, on both sides of UTC.
        { "LMT-0:00:30", 0, { 1970, 1, 1, 0, 0, 30, 0 } },
        { "LMT0:00:30", 0, { 1969, 12, 31, 23, 59, 30, 0 } },
        { "LMT0:01:30", 0, { 1969, 12, 31, 23, 58, 30, -1 } },
    };
    // TZ changes between consecutive calls within one test, so stale zone data from the previous
    // case would show.
    for (ZoneCase const& c : cases) expect_local(c);
}

TEST_F(ZoneTest, FollowsZoneDatabase)
{
    ZoneCase const utc { "UTC", 1'796'904'000, { 2026, 12, 10, 12, 0, 0, 0 } };
    // Each zone is checked only where its database file exists. The UTC case still runs when only
    // Asia/Kolkata is missing.
    if (!std::filesystem::exists("/usr/share/zoneinfo/UTC")) GTEST_SKIP() << "no zone database";
    expect_local(utc);
    if (!std::filesystem::exists("/usr/share/zoneinfo/Asia/Kolkata")) GTEST_SKIP() << "no Asia/Kolkata zone";
    ZoneCase const kolkata { "Asia/Kolkata", 1'796'904'000, { 2026, 12, 10, 17, 30, 0, 330 } };
    expect_local(kolkata);
}

}
}
