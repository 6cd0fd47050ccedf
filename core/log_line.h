#pragma once

#include <string>
#include <string_view>

namespace qfw {

// A local date and time as the clock gives it; month and day count from 1.
struct LocalDateTime {
    int year, month, day, hour, minute, second, millisecond;
};

// One line of the log: "yyyy-MM-dd HH:mm:ss.fff " (24-hour clock, the trailing space is part of the
// stamp), the message unchanged, then CR LF. A message holding line breaks spans several lines.
std::string FormatLogLine(const LocalDateTime& at, std::string_view message);

// The date part of the log file's name: "_yyyyMMdd".
std::string LogFileDateText(const LocalDateTime& at);

} // namespace qfw
