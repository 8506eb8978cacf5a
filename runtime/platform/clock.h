// Wall-clock time, calendar conversion in the local zone (TZ honoured) or UTC, and sleeping.
#pragma once

#include <cstdint>

namespace xol::platform {

struct WallTime {
    std::int64_t seconds; // since 1970-01-01 UTC
    std::int32_t nanoseconds; // 0 to 999,999,999
};

struct CalendarTime {
    std::int32_t year;
    std::int32_t month; // 1 to 12
    std::int32_t day; // 1 to 31
    std::int32_t hour; // 0 to 23
    std::int32_t minute;
    std::int32_t second; // 0 to 60 (a leap second)
    std::int32_t offset_minutes; // east of UTC; 0 in UTC
};

WallTime wall_clock();
// Milliseconds of a clock that never jumps (not set, not slewed by the wall clock's corrections): for
// measuring intervals.
std::int64_t monotonic_milliseconds();
CalendarTime calendar(std::int64_t seconds, bool utc);

// Sleeps the whole time, resuming after signals with the time left.
void sleep_milliseconds(std::int64_t milliseconds);

}

namespace xol::platform {

// Sleeps `seconds` in whole milliseconds, the part of one dropped: at least 1 (NaN too), saturating for
// huge values.
void sleep(double seconds);

}
