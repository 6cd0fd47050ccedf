#include "decimal.h"

#include <gtest/gtest.h>

namespace qfw {
namespace {

struct ParseCase {
    std::string_view text;
    std::optional<std::int32_t> expected;
};

TEST(ParseInt32, AcceptsOneSignedDecimalWithinThirtyTwoBitsAndSurroundingWhiteSpace) {
    const ParseCase cases[] = {
        {" 1 ", 1},
        {"+1", 1},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"1 2", std::nullopt},
        {"abc", std::nullopt},
        {"1a", std::nullopt},
        {"0105", 105},
        {"1.0", std::nullopt},
        {"1,000", std::nullopt},
        {"\t7\r\n", 7},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(ParseInt32(c.text), c.expected);
    }
}

TEST(ParseInt32, ReadsWideTextByTheSameRule) {
    EXPECT_EQ(ParseInt32(std::wstring_view{L" -42\t"}), -42);
    EXPECT_EQ(ParseInt32(std::wstring_view{L"4 2"}), std::nullopt);
}

TEST(FormatDecimal, WritesPlainDigitsWithoutGrouping) {
    EXPECT_EQ(FormatDecimal(0), "0");
    EXPECT_EQ(FormatDecimal(1234567), "1234567");
    EXPECT_EQ(FormatDecimal(-5), "-5");
    EXPECT_EQ(FormatDecimalWide(-2147483648LL), L"-2147483648");
}

} // namespace
} // namespace qfw
