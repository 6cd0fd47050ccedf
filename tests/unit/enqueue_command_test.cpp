#include "enqueue_command.h"

#include "bridge_fakes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qfw::bridge {
namespace {

using testing::FakePointerMutex;
using testing::GuardedQueueMemory;

class EnqueueCommandTest : public ::testing::Test {
  protected:
    EnqueueResult Enqueue(std::string_view command, std::int32_t replyLength) {
        return EnqueueCommand(queue, command, replyLength,
                              [&](const std::string& line) { log.push_back(line); });
    }

    GuardedQueueMemory memory;
    FakePointerMutex mutex;
    CommandQueue queue{mutex, memory.Pointer(), memory.Queue()};
    std::vector<std::string> log;
};

TEST_F(EnqueueCommandTest, FirstCommandOnAFreshQueueGoesIntoSlotZero) {
    EXPECT_EQ(Enqueue(":WM03#", 1), EnqueueResult::Enqueued);
    EXPECT_EQ(memory.PointerValue(), 1);
    EXPECT_EQ(ReadSlotCommand(memory.Slot(0)), ":WM03#");
    EXPECT_EQ(ReadSlotReplyLength(memory.Slot(0)), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(memory.GuardsIntact());
}

TEST_F(EnqueueCommandTest, AdvancesThePointerBytesAndFillsTheSlotThePointerSelected) {
    const std::array<std::uint8_t, 4> before{0x05, 0x01, 0x00, 0x00};
    std::copy(before.begin(), before.end(), memory.Pointer().begin());
    const SlotBytes slot = memory.Slot(61);
    slot[150] = 'x';
    slot[199] = 0xFF;

    EXPECT_EQ(Enqueue(":FW1#", 13), EnqueueResult::Enqueued);

    const std::array<std::uint8_t, 4> after{0x06, 0x01, 0x00, 0x00};
    EXPECT_TRUE(std::equal(after.begin(), after.end(), memory.Pointer().begin()));
    EXPECT_EQ(ReadSlotCommand(slot), ":FW1#");
    EXPECT_EQ(slot[100], 13);
    EXPECT_EQ(slot[150], 0) << "the earlier reply is cleared";
    EXPECT_FALSE(IsSlotComplete(slot));
    EXPECT_EQ(mutex.releases, 1);
    EXPECT_FALSE(mutex.owned);
    EXPECT_EQ(mutex.timeouts, std::vector<std::optional<std::chrono::milliseconds>>{kEnqueueWait});
}

TEST_F(EnqueueCommandTest, PointerAt199FillsTheLastSlot) {
    memory.SetPointer(199);
    EXPECT_EQ(Enqueue(":WP#", 3), EnqueueResult::Enqueued);
    EXPECT_EQ(ReadSlotCommand(memory.Slot(99)), ":WP#");
    EXPECT_TRUE(memory.GuardsIntact());
}

TEST_F(EnqueueCommandTest, LongestCommandAndReplyLengthFit) {
    EXPECT_EQ(Enqueue(std::string(99, 'x'), 98), EnqueueResult::Enqueued);
    EXPECT_EQ(memory.Slot(0)[100], 98);
    EXPECT_EQ(Enqueue("", 0), EnqueueResult::Enqueued);
    EXPECT_EQ(memory.PointerValue(), 2);
}

struct BreachCase {
    const char* name;
    std::string command;
    std::int32_t replyLength;
    std::int32_t pointer;
};

TEST_F(EnqueueCommandTest, RefusesEveryBreachWithOneErrorLineAndWritesNothing) {
    const BreachCase cases[] = {
        {"command of 100 characters", std::string(100, 'x'), 1, 0},
        {"command beyond 255 characters", std::string(300, 'x'), 1, 0},
        {"character outside 7-bit ASCII", ":WM0\xC3\xA9#", 1, 0},
        {"negative reply length", ":WP#", -1, 0},
        {"reply length 99", ":WP#", 99, 0},
        {"reply length beyond a byte", ":WP#", 256, 0},
        {"pointer at its maximum", ":WP#", 3, std::numeric_limits<std::int32_t>::max()},
        {"negative pointer", ":WP#", 3, -1},
        {"most negative pointer", ":WP#", 3, std::numeric_limits<std::int32_t>::min()},
    };
    for (const BreachCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        memory.SetPointer(c.pointer);
        const std::vector<std::uint8_t> before = memory.Snapshot();

        EXPECT_EQ(Enqueue(c.command, c.replyLength), EnqueueResult::Refused);

        EXPECT_EQ(memory.Snapshot(), before);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].starts_with("ERROR: ")) << log[0];
        EXPECT_FALSE(mutex.owned);
        EXPECT_EQ(mutex.waits, mutex.releases);
    }
}

TEST_F(EnqueueCommandTest, BreachOfTheArgumentsIsFoundWithoutTakingTheLock) {
    Enqueue(std::string(100, 'x'), 1);
    Enqueue(":WP#", 99);
    EXPECT_EQ(mutex.waits, 0);
}

TEST_F(EnqueueCommandTest, MutexBusyForTheWholeWaitDropsTheCommandSilently) {
    memory.SetPointer(261);
    mutex.script = {PointerMutex::WaitResult::TimedOut};
    const std::vector<std::uint8_t> before = memory.Snapshot();

    EXPECT_EQ(Enqueue(":WM03#", 1), EnqueueResult::Dropped);

    EXPECT_EQ(memory.Snapshot(), before);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(mutex.releases, 0) << "nothing was owned, so nothing is released";
}

TEST_F(EnqueueCommandTest, AbandonedMutexCountsAsAcquiredAndIsReleased) {
    mutex.script = {PointerMutex::WaitResult::Abandoned};
    EXPECT_EQ(Enqueue(":WM03#", 1), EnqueueResult::Enqueued);
    EXPECT_EQ(memory.PointerValue(), 1);
    EXPECT_FALSE(mutex.owned);
}

TEST_F(EnqueueCommandTest, FailingWaitReachesTheCallerWithNothingWrittenOrOwned) {
    mutex.waitThrows = true;
    const std::vector<std::uint8_t> before = memory.Snapshot();
    EXPECT_THROW(Enqueue(":WM03#", 1), std::runtime_error);
    EXPECT_EQ(memory.Snapshot(), before);
    EXPECT_FALSE(mutex.owned);
}

} // namespace
} // namespace qfw::bridge
