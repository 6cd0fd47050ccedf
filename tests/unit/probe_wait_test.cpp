#include "probe_wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qfw {
namespace {

// A tool and a counter that move only when the wait sleeps: each sleep advances the counter by
// the milliseconds it asked for, and the tool ends once the counter reaches `endsAt`.
class FakeToolWait final : public ProbeWaitPlatform {
  public:
    FakeToolWait(std::int64_t frequency, std::optional<std::int64_t> endsAt)
        : frequency_(frequency), endsAt_(endsAt) {}
    std::int64_t Counter() override { return now_; }
    std::int64_t CounterFrequency() override { return frequency_; }
    bool ToolHasEnded() override { return endsAt_ && now_ >= *endsAt_; }
    void WaitForEndOrMessage(std::uint32_t milliseconds) override {
        waits.push_back(milliseconds);
        const std::int64_t wakeAt = now_ + std::int64_t{milliseconds} * frequency_ / 1000;
        now_ = endsAt_ && *endsAt_ > now_ && *endsAt_ < wakeAt ? *endsAt_ : wakeAt;
    }
    void EndTool() override { ADD_FAILURE() << "the wait alone never ends the tool"; }
    std::int64_t now() const { return now_; }
    std::vector<std::uint32_t> waits;

  private:
    std::int64_t now_ = 1'000'000;
    std::int64_t frequency_;
    std::optional<std::int64_t> endsAt_;
};

constexpr std::int64_t kTenMegahertz = 10'000'000;

TEST(ProbeWait, AToolThatEndsInTimeEndsTheWaitAtOnceWithoutPolling) {
    FakeToolWait tool(kTenMegahertz, 1'000'000 + 3'000'000); // ends after 0.3 s
    EXPECT_TRUE(WaitForProbeTool(tool, kProbeLimitTicks));
    EXPECT_EQ(tool.now(), 4'000'000);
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

} // namespace
} // namespace qfw
