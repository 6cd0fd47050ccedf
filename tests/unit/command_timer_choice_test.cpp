#include "command_timer_choice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qfw::bridge {
namespace {

using std::chrono::microseconds;
using Timer = CommandTimerChoice::Timer;

class CommandTimerChoiceTest : public ::testing::Test {
  protected:
    // One armed-to-fired interval per entry; the handler's own run time lies between them.
    void Ticks(const std::vector<std::int64_t>& periodsUs) {
        for (const std::int64_t period : periodsUs) {
            choice.OnArmed(microseconds{now});
            now += period;
            choice.OnFired(microseconds{now});
            now += 30'000;
        }
    }

    std::vector<std::string> log;
    int switches = 0;
    bool accepted = true;
    std::int64_t now = 5'000'000;
    CommandTimerChoice choice{[&] {
                                  ++switches;
                                  return accepted;
                              },
                              [&](const std::string& line) { log.push_back(line); }};
};

TEST_F(CommandTimerChoiceTest, CoarsePoolTimerSwitchesToTheHighResolutionTimerOnce) {
    Ticks(std::vector<std::int64_t>(16, 15'625));
    EXPECT_EQ(choice.Current(), Timer::HighResolution);
    EXPECT_EQ(log, std::vector<std::string>{
                       "Command timer: high-resolution waitable timer (measured pool timer period 15.6 ms)"});
    Ticks(std::vector<std::int64_t>(40, 15'625));
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(CommandTimerChoiceTest, PoolTimerThatHonoursOneMillisecondStays) {
    Ticks(std::vector<std::int64_t>(16, 1'000));
    EXPECT_EQ(choice.Current(), Timer::Pool);
    EXPECT_TRUE(choice.Decided());
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(log, std::vector<std::string>{"Command timer: thread-pool timer (measured period 1.0 ms)"});
}

TEST_F(CommandTimerChoiceTest, RefusedFlagKeepsThePoolTimerAndSaysSo) {
    accepted = false;
    Ticks(std::vector<std::int64_t>(16, 15'625));
    EXPECT_EQ(choice.Current(), Timer::Pool);
    EXPECT_EQ(
        log,
        std::vector<std::string>{
            "Command timer: thread-pool timer, high-resolution timer refused (measured period 15.6 ms)"});
}

TEST_F(CommandTimerChoiceTest, FailingSwitchCountsAsRefused) {
    CommandTimerChoice throwing([]() -> bool { throw std::runtime_error("no timer"); },
                                [&](const std::string& line) { log.push_back(line); });
    for (int i = 0; i < 16; ++i) {
        throwing.OnArmed(microseconds{i * 100'000});
        throwing.OnFired(microseconds{i * 100'000 + 15'625});
    }
    EXPECT_EQ(throwing.Current(), Timer::Pool);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("refused"), std::string::npos);
}

TEST_F(CommandTimerChoiceTest, NoChoiceBeforeSixteenIntervals) {
    Ticks(std::vector<std::int64_t>(15, 15'625));
    EXPECT_FALSE(choice.Decided());
    EXPECT_EQ(choice.Current(), Timer::Pool);
    EXPECT_TRUE(log.empty());
}

TEST_F(CommandTimerChoiceTest, ThresholdLiesAboveTwoMilliseconds) {
    const std::pair<std::int64_t, Timer> cases[] = {{2'000, Timer::Pool}, {2'001, Timer::HighResolution}};
    for (const auto& [period, expected] : cases) {
        SCOPED_TRACE(period);
        CommandTimerChoice fresh([] { return true; }, [](const std::string&) {});
        for (int i = 0; i < 16; ++i) {
            fresh.OnArmed(microseconds{i * 100'000});
            fresh.OnFired(microseconds{i * 100'000 + period});
        }
        EXPECT_EQ(fresh.Current(), expected);
    }
}

TEST_F(CommandTimerChoiceTest, MedianIgnoresOutliersOfAStartingOrLoadedProcess) {
    std::vector<std::int64_t> periods(13, 1'000);
    periods.insert(periods.begin(), {60'000, 45'000, 90'000});
    Ticks(periods);
    EXPECT_EQ(choice.Current(), Timer::Pool);
}

TEST_F(CommandTimerChoiceTest, HandlerRunTimeBetweenTicksIsNotCountedAsTimerPeriod) {
    for (int i = 0; i < 16; ++i) {
        choice.OnArmed(microseconds{now});
        choice.OnFired(microseconds{now + 1'000});
        now += 500'000;
    }
    EXPECT_EQ(choice.Current(), Timer::Pool);
}

TEST_F(CommandTimerChoiceTest, FiringWithoutArmingMeasuresNothing) {
    for (int i = 0; i < 32; ++i)
        choice.OnFired(microseconds{i * 15'625});
    EXPECT_FALSE(choice.Decided());
}

TEST(FormatMilliseconds, RoundsToOneDecimal) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {15'625, "15.6 ms"}, {1'000, "1.0 ms"}, {2'049, "2.0 ms"},     {2'050, "2.1 ms"},
        {0, "0.0 ms"},       {-5, "0.0 ms"},    {999'960, "1000.0 ms"}};
    for (const auto& [us, text] : cases)
        EXPECT_EQ(FormatMilliseconds(microseconds{us}), text) << us;
}

} // namespace
} // namespace qfw::bridge
