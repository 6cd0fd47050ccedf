#include "probe_wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qfw {
namespace {

// A tool and a counter that move only when the wait sleeps: each sleep advances the counter by
// the milliseconds it asked for, and the tool ends once the counter reaches `endsAt`. Ending it
// moves its end to `dyingTicks` after the request, as a system slow to end a process would.
class FakeToolWait final : public ProbeWaitPlatform {
  public:
    FakeToolWait(std::int64_t frequency, std::optional<std::int64_t> endsAt, std::int64_t dyingTicks = 0)
        : frequency_(frequency), endsAt_(endsAt), dyingTicks_(dyingTicks) {}
    std::int64_t Counter() override { return now_; }
    std::int64_t CounterFrequency() override { return frequency_; }
    bool ToolHasEnded() override { return endsAt_ && now_ >= *endsAt_; }
    void WaitForEndOrMessage(std::uint32_t milliseconds) override {
        waits.push_back(milliseconds);
        const std::int64_t wakeAt = now_ + std::int64_t{milliseconds} * frequency_ / 1000;
        now_ = endsAt_ && *endsAt_ > now_ && *endsAt_ < wakeAt ? *endsAt_ : wakeAt;
    }
    void EndTool() override {
        endedAt = now_;
        waitsBeforeTheEnd = waits.size();
        if (!ToolHasEnded())
            endsAt_ = now_ + dyingTicks_;
    }
    std::int64_t now() const { return now_; }
    std::vector<std::uint32_t> waits;
    std::optional<std::int64_t> endedAt;
    std::size_t waitsBeforeTheEnd = 0;

  private:
    std::int64_t now_ = 1'000'000;
    std::int64_t frequency_;
    std::optional<std::int64_t> endsAt_;
    std::int64_t dyingTicks_;
};

constexpr std::int64_t kTenMegahertz = 10'000'000;

TEST(ProbeWait, AToolThatEndsInTimeEndsTheWaitAtOnceWithoutPolling) {
    FakeToolWait tool(kTenMegahertz, 1'000'000 + 3'000'000); // ends after 0.3 s
    EXPECT_TRUE(WaitForProbeTool(tool, kProbeLimitTicks));
    EXPECT_EQ(tool.now(), 4'000'000);
    EXPECT_FALSE(tool.endedAt);
    ASSERT_EQ(tool.waits.size(), 1u) << "one wait on the tool, not a poll every millisecond";
    EXPECT_EQ(tool.waits[0], 2000u);
}

TEST(ProbeWait, AToolThatHasEndedAlreadyIsNotWaitedFor) {
    FakeToolWait tool(kTenMegahertz, 0);
    EXPECT_TRUE(WaitForProbeTool(tool, kProbeLimitTicks));
    EXPECT_TRUE(tool.waits.empty());
}

TEST(ProbeWait, AHungToolIsGivenUpAfterTheLimitInRawCounterTicks) {
    struct LimitCase {
        std::int64_t frequency;
        std::uint32_t expectedFirstWaitMs;
    };
    // 20,000,000 ticks: two seconds at 10 MHz, about 6.7 s at 3 MHz (rounded up), 0.02 s at 1 GHz.
    const LimitCase cases[] = {{kTenMegahertz, 2000}, {3'000'000, 6667}, {1'000'000'000, 20}};
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.frequency);
        FakeToolWait tool(c.frequency, std::nullopt);
        EXPECT_FALSE(WaitForProbeTool(tool, kProbeLimitTicks));
        EXPECT_GE(tool.now() - 1'000'000, kProbeLimitTicks);
        EXPECT_FALSE(tool.endedAt) << "the wait alone leaves the ending to its caller";
        ASSERT_FALSE(tool.waits.empty());
        EXPECT_EQ(tool.waits[0], c.expectedFirstWaitMs);
    }
}

TEST(ProbeWait, AWakeForAWindowMessageWaitsOnlyForWhatIsLeft) {
    // Messages wake the wait early: each wait here comes back after 500 ms.
    class Woken final : public ProbeWaitPlatform {
      public:
        std::int64_t Counter() override { return now; }
        std::int64_t CounterFrequency() override { return kTenMegahertz; }
        bool ToolHasEnded() override { return false; }
        void WaitForEndOrMessage(std::uint32_t milliseconds) override {
            waits.push_back(milliseconds);
            now += 5'000'000;
        }
        void EndTool() override { ADD_FAILURE() << "the wait alone never ends the tool"; }
        std::int64_t now = 0;
        std::vector<std::uint32_t> waits;
    } tool;
    EXPECT_FALSE(WaitForProbeTool(tool, kProbeLimitTicks));
    EXPECT_EQ(tool.waits, (std::vector<std::uint32_t>{2000, 1500, 1000, 500}));
}

TEST(ProbeWait, AToolThatEndsWithinTheLimitIsLeftToItsExitCode) {
    FakeToolWait tool(kTenMegahertz, 1'000'000 + 3'000'000);
    EXPECT_TRUE(WaitForProbeToolOrEndIt(tool, kProbeLimitTicks));
    EXPECT_FALSE(tool.endedAt);
    EXPECT_EQ(tool.now(), 4'000'000);
}

TEST(ProbeWait, AHungToolIsEndedAtTheLimitAndItsEndIsNotWaitedFor) {
    // The system takes three seconds to end this tool, as a driver stuck in its open may make it.
    constexpr std::int64_t kThreeSeconds = 30'000'000;
    FakeToolWait tool(kTenMegahertz, std::nullopt, kThreeSeconds);
    EXPECT_FALSE(WaitForProbeToolOrEndIt(tool, kProbeLimitTicks));
    ASSERT_TRUE(tool.endedAt);
    EXPECT_EQ(*tool.endedAt - 1'000'000, kProbeLimitTicks) << "ended at the limit";
    EXPECT_EQ(tool.waits.size(), tool.waitsBeforeTheEnd) << "no wait after the end was asked for";
    EXPECT_EQ(tool.now(), *tool.endedAt) << "the caller's wait is the limit alone";
}

} // namespace
} // namespace qfw
