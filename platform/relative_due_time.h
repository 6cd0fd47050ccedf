#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace qfw::win {

// `due` from now as the pool timer and the waitable timer take it: negative 100 ns units mean
// relative to the call; zero fires at once.
inline LONGLONG RelativeDueTime100ns(std::chrono::milliseconds due) {
    constexpr LONGLONG kUnitsPerMs = 10'000;
    constexpr LONGLONG kLongestMs = std::numeric_limits<LONGLONG>::max() / kUnitsPerMs;
    return -std::clamp<LONGLONG>(due.count(), 0, kLongestMs) * kUnitsPerMs;
}

inline FILETIME RelativeDueFileTime(std::chrono::milliseconds due) {
    ULARGE_INTEGER units{};
    units.QuadPart = static_cast<ULONGLONG>(RelativeDueTime100ns(due));
    return FILETIME{units.LowPart, units.HighPart};
}

} // namespace qfw::win
