#include "language.h"

#include <gtest/gtest.h>

#include <string>

namespace qfw {
namespace {

struct LanguageCase {
    std::wstring_view setting;
    std::int32_t expected;
};

TEST(LanguageFromSetting, ChineseOnlyForOneAndEnglishForAnythingElse) {
    const LanguageCase cases[] = {
        {L"1", 1},  {L" 1 ", 1}, {L"+1", 1},  {L"01", 1}, {L"0", 0},   {L"2", 0},
        {L"-1", 0}, {L"abc", 0}, {L"1.0", 0}, {L"", 0},   {L"1 1", 0},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.setting.begin(), c.setting.end()) << '"');
        EXPECT_EQ(LanguageFromSetting(c.setting), c.expected);
    }
}

} // namespace
} // namespace qfw
