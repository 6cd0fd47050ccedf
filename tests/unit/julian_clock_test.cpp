/*
 * Checks the conversion from 100-nanosecond ticks since 0001-01-01 to Julian Date milliseconds,
 * and the current time built on it. Expected instants come from the chrono calendar, so a wrong
 * constant in the clock cannot confirm itself.
 */
#include "julian_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace qfw {
namespace {

using namespace std::chrono;
using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;

// Ticks since 0001-01-01 00:00 worked out by the calendar of the standard library, not by the
// constants of the clock.
std::int64_t TicksSince0001(sys_time<Ticks> instant) {
    const sys_days start = year{1} / January / 1;
    return (instant - start).count();
}

// 2,451,545 days of 86,400,000 milliseconds each. Julian days begin at noon, hence the 12 hours
// added to the calendar date below.
constexpr std::int64_t kJ2000Milliseconds = 211'813'488'000'000; // Julian Date 2,451,545.0
const sys_time<Ticks> kJ2000 = sys_days{year{2000} / January / 1} + hours{12};

TEST(JulianClock, GivesTheJulianDateInMilliseconds) {
    EXPECT_EQ(JulianMillisecondsFromTicks(0), 148'731'163'200'000); // Julian Date 1,721,425.5
    EXPECT_EQ(JulianMillisecondsFromTicks(TicksSince0001(kJ2000)), kJ2000Milliseconds);
}

TEST(JulianClock, DropsTheTicksBelowOneMillisecond) {
    const std::int64_t ticks = TicksSince0001(kJ2000);
    // A millisecond holds 10,000 ticks, so 9,999 more must not round up.
    EXPECT_EQ(JulianMillisecondsFromTicks(ticks + 9'999), kJ2000Milliseconds);
    EXPECT_EQ(JulianMillisecondsFromTicks(ticks + 10'000), kJ2000Milliseconds + 1);
}

TEST(JulianClock, NowFollowsTheSystemClock) {
    const auto julianNow = [] {
        return JulianMillisecondsFromTicks(TicksSince0001(time_point_cast<Ticks>(system_clock::now())));
    };
    // Reading the clock before and after brackets the tested value without a tolerance, provided
    // the system clock is not set back in between.
    const std::int64_t before = julianNow();
    const std::int64_t now = JulianMillisecondsNow();
    const std::int64_t after = julianNow();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(now, kJ2000Milliseconds);
}

} // namespace
} // namespace qfw
