/*
 * Turns the system clock into Julian milliseconds in two steps: time since 1970 becomes
 * 100-nanosecond ticks counted from year 1, then whole milliseconds plus a fixed offset.
 */
#include "julian_clock.h"

#include "checked.h"

#include <chrono>

namespace qfw {
namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;
// Julian Date 1,721,425.5 (0001-01-01 00:00 UTC) in milliseconds.
constexpr std::int64_t kJulianMillisecondsAt0001 = 148'731'163'200'000;
// 719,162 days from 0001-01-01 to 1970-01-01, the epoch of std::chrono::system_clock.
constexpr std::int64_t kTicksFrom0001To1970 = 621'355'968'000'000'000;

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

} // namespace

std::int64_t JulianMillisecondsFromTicks(std::int64_t ticksSince0001) {
    // Division drops the unfinished millisecond, so 19,999 ticks count as 1 ms. The 1970 epoch
    // gives 62,135,596,800,000 + 148,731,163,200,000 = 210,866,760,000,000.
    return CheckedAdd(ticksSince0001 / kTicksPerMillisecond, kJulianMillisecondsAt0001);
}

std::int64_t JulianMillisecondsNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t ticks = std::chrono::duration_cast<Ticks>(sinceEpoch).count();
    return JulianMillisecondsFromTicks(CheckedAdd(ticks, kTicksFrom0001To1970));
}

} // namespace qfw
