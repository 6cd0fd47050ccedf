#pragma once

#include <cstdint>

namespace qfw {

// The program's millisecond clock: the Julian Date of the instant times 86,400,000. It follows the
// wall clock (it moves when the system time is set) and is not monotonic.

// From 100-nanosecond ticks since 0001-01-01 00:00 UTC (proleptic Gregorian), which is never negative.
std::int64_t JulianMillisecondsFromTicks(std::int64_t ticksSince0001);

// The clock now.
std::int64_t JulianMillisecondsNow();

} // namespace qfw
