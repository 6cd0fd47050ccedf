/*
 * Checks the exact bytes of a log line and the date text for a log file. A line is a zero-padded
 * stamp, one space, the message untouched and a closing CR LF. The stamp and its space take 24
 * characters, so the message starts at index 24.
 */
#include "log_line.h"

#include <gtest/gtest.h>

#include <string>

namespace qfw {
namespace {

struct LineCase {
    const char* name;
    LocalDateTime at;
    std::string message;
    std::string expected;
};

// The message is neither escaped nor trimmed: its own line breaks stay, and the closing CR LF is
// added even after an empty message.
TEST(FormatLogLine, StampsTheMessageUnchangedAndEndsItWithCrLf) {
    const LineCase cases[] = {
        {"single-digit month, day, hour, minute and second padded",
         {2024, 3, 7, 9, 5, 2, 45},
         "QuorvelFilterWheel 1.0.0.0",
         "2024-03-07 09:05:02.045 QuorvelFilterWheel 1.0.0.0\r\n"},
        {"empty message keeps only the stamp and its space",
         {2024, 12, 31, 23, 59, 59, 999},
         "",
         "2024-12-31 23:59:59.999 \r\n"},
        {"milliseconds zero", {2025, 1, 1, 0, 0, 0, 0}, ":WP#", "2025-01-01 00:00:00.000 :WP#\r\n"},
        {"single-digit milliseconds", {2025, 1, 1, 13, 0, 0, 7}, "05#", "2025-01-01 13:00:00.007 05#\r\n"},
        {"line breaks written as they are",
         {2025, 6, 15, 12, 30, 45, 120},
         "a\r\nb",
         "2025-06-15 12:30:45.120 a\r\nb\r\n"},
        {"UTF-8 text written as it is",
         {2025, 6, 15, 12, 30, 45, 120},
         "\xE6\xBB\xA4\xE8\xBD\xAE \"#\\",
         "2025-06-15 12:30:45.120 \xE6\xBB\xA4\xE8\xBD\xAE \"#\\\r\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatLogLine(c.at, c.message), c.expected);
    }
}

// Month and day are padded to two digits, so 5 January 2024 gives "_20240105"; the time of day has
// no influence.
TEST(LogFileDateText, IsTheDateAsUnderscoreYearMonthDay) {
    EXPECT_EQ(LogFileDateText({2024, 1, 5, 23, 59, 59, 999}), "_20240105");
    EXPECT_EQ(LogFileDateText({2023, 12, 31, 0, 0, 0, 0}), "_20231231");
}

} // namespace
} // namespace qfw
