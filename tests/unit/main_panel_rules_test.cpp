/*
 * Checks the decisions behind the main panel apart from any window: slot targets for the nudge
 * buttons, the move command, label and status texts, the quit warning and the reloading of the
 * logo. Slots count from 0 in targets and commands but from 1 on the label. Values from the
 * settings store are compared as raw text, so "00" or " 1" is not the same as "0" or "1". An
 * unknown language gives no text.
 */
#include "main_panel_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace qfw::ui {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Nudge, StaysWithinTheWheelsSlotsAndStillSendsAClampedTarget) {
    struct Case {
        const char* name;
        std::int32_t position;
        std::int32_t maxPosition;
        std::int32_t plus;
        std::int32_t minus;
    };
    // Plus is position + 1, limited to maxPosition - 1 and then to no less than 0: with 0 and 0
    // the limit would be -1, so the result is 0. Minus knows no wheel size and stops only at 0, so
    // position 9 on a wheel of 8 gives 8, while plus gives 7. At either end the target equals the
    // current slot.
    const Case cases[] = {
        {"a middle slot of 8", 3, 8, 4, 2},
        {"the last slot of 8", 7, 8, 7, 6},
        {"slot 0 of 8", 0, 8, 1, 0},
        {"no wheel size known yet", 0, 0, 0, 0},
        {"a position past the wheel's size", 9, 8, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NudgePlusTarget(c.position, c.maxPosition), c.plus);
        EXPECT_EQ(NudgeMinusTarget(c.position), c.minus);
    }
}

TEST(Nudge, TrapsOnOverflowInsteadOfWrapping) {
    EXPECT_THROW(NudgePlusTarget(kMax, kMax), std::overflow_error);
    // The limit maxPosition - 1 is what overflows here; in the line above it is position + 1.
    EXPECT_THROW(NudgePlusTarget(0, kMin), std::overflow_error);
    EXPECT_THROW(NudgeMinusTarget(kMin), std::overflow_error);
}

// Two digits are a minimum, not a fixed width, so slot 123 is written whole rather than cut.
TEST(MoveCommand, WritesTheSlotInAtLeastTwoDigits) {
    EXPECT_EQ(MoveCommand(0), ":WM00#");
    EXPECT_EQ(MoveCommand(3), ":WM03#");
    EXPECT_EQ(MoveCommand(10), ":WM10#");
    EXPECT_EQ(MoveCommand(123), ":WM123#");
}

TEST(PositionLabelText, ShowsTheOneBasedSlotInAtLeastTwoDigits) {
    EXPECT_EQ(PositionLabelText(0), "01");
    EXPECT_EQ(PositionLabelText(8), "09");
    EXPECT_EQ(PositionLabelText(9), "10");
    EXPECT_EQ(PositionLabelText(99), "100");
    // -6 becomes -5 after adding one, and the sign does not count towards the two digits.
    EXPECT_EQ(PositionLabelText(-6), "-05");
    EXPECT_THROW(PositionLabelText(kMax), std::overflow_error);
}

// Contrast this with the language setting, where " 1 " still counts as 1: here a single space is
// enough to mean stopped.
TEST(StatusText, OnlyExactlyOneMeansMovingInEitherLanguage) {
    struct Case {
        const char* name;
        const wchar_t* value;
        bool moving;
    };
    // The settings store reads a missing value as "", so the empty case stands for both.
    const Case cases[] = {{"one", L"1", true},
                          {"zero", L"0", false},
                          {"empty or missing", L"", false},
                          {"eleven", L"11", false},
                          {"one after a space", L" 1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusText(c.value, static_cast<Language>(0)), c.moving ? "Moving" : "Stopped");
        EXPECT_EQ(StatusText(c.value, static_cast<Language>(1)), c.moving ? "正在移动" : "已停止");
    }
}

TEST(StatusText, GivesNoTextForALanguageWeDoNotHave) {
    EXPECT_EQ(StatusText(L"1", static_cast<Language>(2)), std::nullopt);
    EXPECT_EQ(StatusText(L"0", static_cast<Language>(-1)), std::nullopt);
}

// The version text is appended to the title as it is given, while the captions depend on the
// language alone.
TEST(MainPanelTexts, FollowTheLanguage) {
    const std::optional<MainPanelTexts> english = MainPanelTextsFor(static_cast<Language>(0), "1.00");
    ASSERT_TRUE(english);
    EXPECT_EQ(english->title, "Quorvel Filter Wheel 1.00");
    EXPECT_EQ(english->positionCaption, "Position");
    EXPECT_EQ(english->statusCaption, "Status");

    const std::optional<MainPanelTexts> chinese = MainPanelTextsFor(static_cast<Language>(1), "1.00");
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->title, "昆维电子滤镜轮 1.00");
    EXPECT_EQ(chinese->positionCaption, "位置");
    EXPECT_EQ(chinese->statusCaption, "状态");

    EXPECT_FALSE(MainPanelTextsFor(static_cast<Language>(2), "1.00"));
    EXPECT_FALSE(MainPanelTextsFor(static_cast<Language>(-1), "1.00"));
}

TEST(QuitWarning, SpeaksTheUsersLanguageAndNothingForAnUnknownOne) {
    const std::optional<HintText> english = QuitWarning(static_cast<Language>(0));
    ASSERT_TRUE(english);
    EXPECT_EQ(english->title, "Warning");
    EXPECT_EQ(english->message,
              "Quit this application will terminate all the connections between the ASCOM driver and Quorvel "
              "filter wheels!");
    const std::optional<HintText> chinese = QuitWarning(static_cast<Language>(1));
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->title, "警告");
    EXPECT_EQ(chinese->message, "退出此程序将会中断所有ASCOM驱动和昆维滤镜轮之间的连接！");
    EXPECT_FALSE(QuitWarning(static_cast<Language>(2)));
}

// The warning is left out for exactly "0" or for a restart, and the restart wins whatever the
// connection text says. A missing or odd value therefore warns, which errs towards telling the
// user.
TEST(ShowsQuitWarning, WarnsUnlessRestartingOrNoDriverIsConnected) {
    struct Case {
        const char* name;
        bool restartRequested;
        const wchar_t* connections;
        bool warns;
    };
    // A missing value reads as "", so the empty cases stand for it.
    const Case cases[] = {
        {"no connection", false, L"0", false},
        {"one connection", false, L"1", true},
        {"missing", false, L"", true},
        {"zero twice", false, L"00", true},
        {"zero after a space", false, L" 0", true},
        {"restart while connected", true, L"1", false},
        {"restart with the value missing", true, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShowsQuitWarning(c.restartRequested, c.connections), c.warns);
    }
}

// The box's scale is its height over 56, and the absolute difference from the logo's scale must
// exceed 0.1. From 1.0, a height of 61 gives 1.089 and keeps the logo, while 62 gives 1.107 and
// reloads it. From 1.5, a height of 78 gives 1.393: the difference of 0.107 reloads, though it is
// only about 7 percent of 1.5.
TEST(Logo, ReloadsOnlyWhenTheBoxsScaleMovedStrictlyMoreThanATenth) {
    struct Case {
        std::int32_t boxHeight;
        double logoScale;
        bool reload;
    };
    const Case cases[] = {
        {56, 1.0, false}, {60, 1.0, false}, {61, 1.0, false}, {62, 1.0, true},
        {63, 1.0, true},  {70, 1.0, true},  {84, 1.0, true},  {84, 1.5, false},
        {56, 1.5, true},  {80, 1.5, false}, {78, 1.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boxHeight << " px at scale " << c.logoScale);
        EXPECT_EQ(LogoNeedsReload(c.boxHeight, c.logoScale), c.reload);
    }
}

TEST(Logo, ScaleIsTheBoxsHeightOverItsDesignHeight) {
    EXPECT_DOUBLE_EQ(LogoScale(56), 1.0);
    EXPECT_DOUBLE_EQ(LogoScale(70), 1.25);
    EXPECT_DOUBLE_EQ(LogoScale(84), 1.5);
}

} // namespace
} // namespace qfw::ui
