/*
 * Checks three hint lookups that turn a language into an optional title and message: outdated
 * software, no wheel found and outdated firmware. Each test runs a table through ExpectHint, with
 * 0 giving English, 1 giving Chinese, and 2 and -1 giving no hint at all instead of falling back
 * to English. The texts are compared in full, so a change of wording or punctuation has to be made
 * here too.
 */
#include "hint_texts.h"

#include <gtest/gtest.h>

namespace qfw {
namespace {

struct HintCase {
    std::int32_t language;
    std::optional<HintText> expected;
};

void ExpectHint(const std::optional<HintText>& actual, const std::optional<HintText>& expected) {
    // A failed ASSERT returns from this helper alone, which keeps the lines below from
    // dereferencing an empty actual; the caller's loop then goes on to its next case.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_EQ(actual->title, expected->title);
        EXPECT_EQ(actual->message, expected->message);
    }
}

TEST(SoftwareOutdatedHint, SpeaksTheUsersLanguageAndNothingForAnUnknownOne) {
    const HintCase cases[] = {
        {0, HintText{"Error Message", "Current software is outdated, please update to the latest version."}},
        {1, HintText{"错误信息", "当前软件版本已过时，请更新至最新版。"}},
        {2, std::nullopt},
        {-1, std::nullopt},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.language);
        ExpectHint(SoftwareOutdatedHint(static_cast<Language>(c.language)), c.expected);
    }
}

TEST(NoWheelFoundHint, SpeaksTheUsersLanguageAndNothingForAnUnknownOne) {
    const HintCase cases[] = {
        {0, HintText{"Error Message", "Cannot find any supported Quorvel filter wheels!"}},
        {1, HintText{"错误信息", "找不到昆维滤镜轮!"}},
        {2, std::nullopt},
        {-1, std::nullopt},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.language);
        ExpectHint(NoWheelFoundHint(static_cast<Language>(c.language)), c.expected);
    }
}

TEST(FirmwareOutdatedHint, SpeaksTheUsersLanguageAndNothingForAnUnknownOne) {
    const HintCase cases[] = {
        {0,
         HintText{"Error Message", "Supported Quorvel filter wheel detected, but the firmware is outdated. "
                                   "Please update to the latest firmware first."}},
        {1, HintText{"错误信息", "已检测到可支持的昆维(Quorvel)滤镜轮, 但是固件已过时。请先更新固件。"}},
        {2, std::nullopt},
        {-1, std::nullopt},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.language);
        ExpectHint(FirmwareOutdatedHint(static_cast<Language>(c.language)), c.expected);
    }
}

} // namespace
} // namespace qfw
