/*
 * Formats a local time, zero-padded, into the stamp of a log line and the date in the log file's
 * name.
 */
#include "log_line.h"

#include "decimal.h"

namespace qfw {
namespace {

void AppendZeroPadded(std::string& text, int value, std::size_t width) {
    const std::string digits = FormatDecimal(value);
    // The subtraction is unsigned, so without this test a number longer than the width would wrap
    // to a huge count. 7 in width 3 becomes "007"; a longer number is kept whole.
    if (digits.size() < width)
        text.append(width - digits.size(), '0');
    text += digits;
}

} // namespace

std::string FormatLogLine(const LocalDateTime& at, std::string_view message) {
    std::string line;
    // The stamp with its trailing space takes 24 characters and CR LF takes 2.
    line.reserve(24 + message.size() + 2);
    AppendZeroPadded(line, at.year, 4);
    line += '-';
    AppendZeroPadded(line, at.month, 2);
    line += '-';
    AppendZeroPadded(line, at.day, 2);
    line += ' ';
    AppendZeroPadded(line, at.hour, 2);
    line += ':';
    AppendZeroPadded(line, at.minute, 2);
    line += ':';
    AppendZeroPadded(line, at.second, 2);
    line += '.';
    AppendZeroPadded(line, at.millisecond, 3);
    line += ' ';
    line += message;
    line += "\r\n";
    return line;
}

std::string LogFileDateText(const LocalDateTime& at) {
    std::string text = "_";
    AppendZeroPadded(text, at.year, 4);
    AppendZeroPadded(text, at.month, 2);
    AppendZeroPadded(text, at.day, 2);
    return text;
}

} // namespace qfw
