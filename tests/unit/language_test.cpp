/*
 * Checks how a language is chosen from stored text and from a list index, and how a language then
 * picks one of two values. Text that does not name Chinese falls back to English, whereas an index
 * or enum value outside the two known ones gives nullopt.
 */
#include "language.h"

#include <gtest/gtest.h>

#include <string>

namespace qfw {
namespace {

constexpr Language kEnglish = Language::English;
constexpr Language kChinese = Language::SimplifiedChinese;

struct LanguageCase {
    std::wstring_view setting;
    Language expected;
};

// The setting is read as a number, not compared as text: spaces around it, a plus sign and a
// leading zero still give 1, while "1.0" and "1 1" do not.
TEST(LanguageFromSetting, ChineseOnlyForOneAndEnglishForAnythingElse) {
    const LanguageCase cases[] = {
        {L"1", kChinese},   {L" 1 ", kChinese}, {L"+1", kChinese},  {L"01", kChinese},
        {L"0", kEnglish},   {L"2", kEnglish},   {L"-1", kEnglish},  {L"abc", kEnglish},
        {L"1.0", kEnglish}, {L"", kEnglish},    {L"1 1", kEnglish},
    };
    for (const LanguageCase& c : cases) {
        // Narrowing character by character works here because the settings in the table are ASCII.
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.setting.begin(), c.setting.end()) << '"');
        EXPECT_EQ(LanguageFromSetting(c.setting), c.expected);
    }
}

TEST(LanguageFromIndex, NamesTheTwoListEntriesOnly) {
    EXPECT_EQ(LanguageFromIndex(0), kEnglish);
    EXPECT_EQ(LanguageFromIndex(1), kChinese);
    EXPECT_EQ(LanguageFromIndex(2), std::nullopt);
    EXPECT_EQ(LanguageFromIndex(-1), std::nullopt);
}

TEST(InLanguage, ChoosesByLanguageAndGivesNothingForAValueThatNamesNone) {
    EXPECT_EQ(InLanguage<std::string>(kEnglish, "Stopped", "已停止"), "Stopped");
    EXPECT_EQ(InLanguage<std::string>(kChinese, "Stopped", "已停止"), "已停止");
    EXPECT_EQ(InLanguage<std::string>(static_cast<Language>(2), "Stopped", "已停止"), std::nullopt);
}

} // namespace
} // namespace qfw
