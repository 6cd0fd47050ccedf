#include "command_server.h"

#include "bridge_fakes.h"
#include "enqueue_command.h"
#include "logged_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qfw::bridge {
namespace {

using testing::FakePointerMutex;
using testing::FakeServices;
using testing::FakeWindow;
using testing::GuardedQueueMemory;

using Events = std::vector<std::string>;

class CommandServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        state.deviceReady = true;
        server.BeginService(queue, window);
    }

    // A client's command, through the same producer rule as every client.
    void Produce(std::string_view command, std::int32_t replyLength) {
        ASSERT_EQ(EnqueueCommand(queue, command, replyLength, [](const std::string&) {}),
                  EnqueueResult::Enqueued);
    }

    // One tick, with the events it caused.
    Events Tick(bool expectRearm = true) {
        services.events.clear();
        EXPECT_EQ(server.CommandTimer_Elapsed(), expectRearm);
        return services.events;
    }

    std::string ReplyIn(std::int32_t slot) {
        const SlotBytes bytes = memory.Slot(slot);
        const auto text = bytes.subspan(kReplyTextAt, kMaxReplyLength);
        const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
        return std::string(text.begin(), end);
    }

    // The clock at a poll's due time: ticks start `elapsed` ms after the last poll ended.
    void ClockAfterLastPoll(std::int64_t elapsed) { services.now = server.LastPositionPollMs() + elapsed; }

    SharedState state;
    GuardedQueueMemory memory;
    FakePointerMutex mutex;
    CommandQueue queue{mutex, memory.Pointer(), memory.Queue()};
    FakeServices services{state};
    FakeWindow window{services.events};
    CommandServer server{state, services};
};

TEST_F(CommandServerTest, IdleTickTakesNoLockAndTouchesNothing) {
    const std::vector<std::uint8_t> before = memory.Snapshot();
    EXPECT_EQ(Tick(), Events{});
    EXPECT_EQ(mutex.waits, 0);
    EXPECT_EQ(memory.Snapshot(), before);
}

TEST_F(CommandServerTest, NegativePointerIsIdle) {
    const std::array<std::uint8_t, 4> negative{0x05, 0x00, 0x00, 0x80};
    std::copy(negative.begin(), negative.end(), memory.Pointer().begin());
    const std::vector<std::uint8_t> before = memory.Snapshot();
    EXPECT_EQ(Tick(), Events{});
    EXPECT_EQ(mutex.waits, 0);
    EXPECT_EQ(memory.Snapshot(), before);
    EXPECT_EQ(server.ProcessedCommandCount(), 0);
}

TEST_F(CommandServerTest, PendingCommandIsReadUnderTheLockAndServedIntoItsSlot) {
    Produce(":WM03#", 1);
    services.replies[":WM03#"] = {"1"};
    mutex.waits = 0;

    EXPECT_EQ(Tick(), (Events{"send :WM03#", "read 1", "registry FilterWheelInMotion=1"}));

    EXPECT_EQ(mutex.waits, 1);
    EXPECT_EQ(mutex.timeouts.back(), std::nullopt) << "the server waits without a limit";
    EXPECT_FALSE(mutex.owned);
    EXPECT_EQ(ReplyIn(0), "1");
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
    EXPECT_EQ(server.ProcessedCommandCount(), 1);
}

TEST_F(CommandServerTest, ThreePendingAreServedOnePerTickInOrderThenAPollMayFollow) {
    Produce(":WM01#", 1);
    Produce(":WM02#", 1);
    Produce(":WM03#", 1);
    ClockAfterLastPoll(5000);
    for (const char* command : {":WM01#", ":WM02#", ":WM03#"}) {
        const Events events = Tick();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0], std::string("send ") + command);
    }
    EXPECT_EQ(server.ProcessedCommandCount(), 3);
    services.replies[":WP#"] = {"02#"};
    EXPECT_EQ(Tick()[0], "send :WP#");
}

TEST_F(CommandServerTest, HundredAndFirstCommandIsServedFromSlotZero) {
    for (int i = 0; i < 100; ++i) {
        Produce(":WP#", 3);
        Tick();
    }
    Produce(":WM07#", 1);
    EXPECT_EQ(ReadSlotCommand(memory.Slot(0)), ":WM07#");
    EXPECT_EQ(Tick()[0], "send :WM07#");
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
    EXPECT_EQ(server.ProcessedCommandCount(), 101);
    EXPECT_TRUE(memory.GuardsIntact());
}

TEST_F(CommandServerTest, ReplyLengthZeroSendsReadsNothingAndCompletesWithAnEmptyReply) {
    Produce(":XY#", 0);
    state.lastReply = "stale";
    services.replies[":XY#"] = {""};
    EXPECT_EQ(Tick(), (Events{"send :XY#", "read 0"}));
    const SlotBytes slot = memory.Slot(0);
    EXPECT_TRUE(std::all_of(slot.begin() + 101, slot.begin() + 199, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(slot[199], 0xFF);
}

TEST_F(CommandServerTest, ReplyOfNinetyEightCharactersFillsTheReplyTextUpToTheMark) {
    Produce(":LONG#", 98);
    services.replies[":LONG#"] = {std::string(97, 'r') + "#"};
    Tick();
    EXPECT_EQ(ReplyIn(0), std::string(97, 'r') + "#");
    EXPECT_EQ(memory.Slot(0)[199], 0xFF);
}

TEST_F(CommandServerTest, EmptyCommandSendsNothingAndGetsAnEmptyReplyNotTheLastOne) {
    Produce("", 5);
    state.lastReply = "03#";
    EXPECT_EQ(Tick(), Events{});
    EXPECT_EQ(ReplyIn(0), "");
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
    EXPECT_EQ(server.ProcessedCommandCount(), 1);
}

TEST_F(CommandServerTest, InvalidReplyStillCompletesTheSlotWithItsSpaces) {
    Produce(":WP#", 3);
    Tick();
    EXPECT_EQ(ReplyIn(0), "   ");
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
}

TEST_F(CommandServerTest, DeviceInfoEnqueuesTheFirmwareQueryServedOnALaterTick) {
    Produce(":DeviceInfo#", 13);
    services.replies[":DeviceInfo#"] = {"ABCDEF080100#"};
    services.replies[":FW1#"] = {"240101ABCDEF#"};

    EXPECT_EQ(Tick(), (Events{"send :DeviceInfo#", "read 13", "parse device info"}));

    EXPECT_EQ(ReplyIn(0), "ABCDEF080100#");
    EXPECT_EQ(memory.PointerValue(), 2);
    EXPECT_EQ(ReadSlotCommand(memory.Slot(1)), ":FW1#");
    EXPECT_EQ(ReadSlotReplyLength(memory.Slot(1)), 13);
    EXPECT_FALSE(IsSlotComplete(memory.Slot(1)));

    EXPECT_EQ(Tick(), (Events{"send :FW1#", "read 13"}));
    EXPECT_EQ(ReplyIn(1), "240101ABCDEF#");
    EXPECT_EQ(state.firmwareVersionText, "240101");
    EXPECT_TRUE(state.deviceReady);
}

TEST_F(CommandServerTest, UnsupportedWheelOnDeviceInfoEnqueuesNothingAndEndsTheWindow) {
    Produce(":DeviceInfo#", 13);
    services.deviceInfoSupported = false;
    EXPECT_EQ(Tick(false), (Events{"send :DeviceInfo#", "read 13", "parse device info", "close"}));
    EXPECT_EQ(memory.PointerValue(), 1);
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
}

struct FirmwareCase {
    std::string reply;
    bool ready;
    bool outdated;
};

TEST_F(CommandServerTest, FirmwareDateCodeDecidesWhetherTheWheelStaysReady) {
    const FirmwareCase cases[] = {
        {"140101ABCDEF#", true, false}, {"140102ABCDEF#", false, true},  {"230419ABCDEF#", false, true},
        {"230420ABCDEF#", true, false}, {"000000ABCDEF#", true, false},  {"             ", false, false},
        {" -12345ABCDE#", true, false}, {"2304xxABCDEF#", false, false},
    };
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.reply);
        SharedState fresh;
        fresh.deviceReady = true;
        fresh.language = Language::English;
        GuardedQueueMemory freshMemory;
        FakePointerMutex freshMutex;
        CommandQueue freshQueue(freshMutex, freshMemory.Pointer(), freshMemory.Queue());
        FakeServices freshServices(fresh);
        FakeWindow freshWindow(freshServices.events);
        CommandServer freshServer(fresh, freshServices);
        freshServer.BeginService(freshQueue, freshWindow);
        EnqueueCommand(freshQueue, ":FW1#", 13, [](const std::string&) {});
        freshServices.replies[":FW1#"] = {c.reply};

        EXPECT_EQ(freshServer.CommandTimer_Elapsed(), c.ready);

        EXPECT_EQ(fresh.deviceReady, c.ready);
        EXPECT_EQ(freshServer.FirmwareOutdated(), c.outdated);
        const bool hinted = std::count_if(freshServices.events.begin(), freshServices.events.end(),
                                          [](const std::string& e) { return e.starts_with("hint "); }) == 1;
        EXPECT_EQ(hinted, c.outdated);
        EXPECT_TRUE(IsSlotComplete(freshMemory.Slot(0)));
    }
}

TEST_F(CommandServerTest, FirmwareReplyOfWrongLengthClearsReadyEvenAfterAnAcceptedCode) {
    state.firmwareVersionText = "240101";
    Produce(":FW1#", 3);
    services.replies[":FW1#"] = {"24#"};
    const Events events = Tick(false);
    EXPECT_FALSE(state.deviceReady);
    EXPECT_FALSE(server.FirmwareOutdated());
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(state.firmwareVersionText, "240101") << "only a full-length reply replaces the code";
}

TEST_F(CommandServerTest, FirmwareReplyOfWrongLengthWithAStoredOutdatedCodeShowsTheHint) {
    state.firmwareVersionText = "200101";
    Produce(":FW1#", 3);
    services.replies[":FW1#"] = {"24#"};
    const Events events = Tick(false);
    EXPECT_FALSE(state.deviceReady);
    EXPECT_TRUE(server.FirmwareOutdated());
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "hint Error Message | Supported Quorvel filter wheel detected, but the firmware is "
                         "outdated. Please update to the latest firmware first."),
              1);
}

TEST_F(CommandServerTest, FirmwareReplyOfWrongLengthWithNoCodeYetClearsReady) {
    Produce(":FW1#", 3);
    services.replies[":FW1#"] = {"24#"};
    Tick(false);
    EXPECT_FALSE(state.deviceReady);
    EXPECT_EQ(state.firmwareVersionText, "");
}

TEST_F(CommandServerTest, OutdatedFirmwareInChineseShowsTheChineseHintBeforeTheWindowCloses) {
    state.language = Language::SimplifiedChinese;
    Produce(":FW1#", 13);
    services.replies[":FW1#"] = {"200101ABCDEF#"};
    bool closedDuringHint = true;
    services.onHint = [&] {
        closedDuringHint = std::count(services.events.begin(), services.events.end(), "close") > 0;
    };

    const Events events = Tick(false);

    EXPECT_FALSE(closedDuringHint);
    const std::string hint =
        "hint 错误信息 | 已检测到可支持的昆维(Quorvel)滤镜轮, 但是固件已过时。请先更新固件。";
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], hint);
    EXPECT_EQ(events.back(), "close");
}

TEST_F(CommandServerTest, AHintFailureThatItsWindowLoggedRestartsWithoutASecondLine) {
    Produce(":FW1#", 13);
    services.replies[":FW1#"] = {"200101ABCDEF#"};
    services.onHint = [] { throw LoggedError(5, "hint window failed"); };

    EXPECT_EQ(Tick(false).back(), "close");

    EXPECT_TRUE(state.restartRequested);
    EXPECT_TRUE(services.logLines.empty());
}

TEST_F(CommandServerTest, AHintFailureThatNoWindowLoggedRestartsWithItsLine) {
    Produce(":FW1#", 13);
    services.replies[":FW1#"] = {"200101ABCDEF#"};
    services.onHint = [] { throw std::runtime_error("hint could not be shown"); };

    EXPECT_EQ(Tick(false).back(), "close");

    EXPECT_TRUE(state.restartRequested);
    EXPECT_EQ(services.logLines, std::vector<std::string>{"ERROR: hint could not be shown"});
}

TEST_F(CommandServerTest, OutdatedFirmwareInAnUnknownLanguageShowsNoHintButStillCloses) {
    state.language = static_cast<Language>(7);
    Produce(":FW1#", 13);
    services.replies[":FW1#"] = {"200101ABCDEF#"};
    EXPECT_EQ(Tick(false), (Events{"send :FW1#", "read 13", "close"}));
}

struct MoveCase {
    std::string command;
    bool ready;
    bool raisesFlag;
};

TEST_F(CommandServerTest, SixCharacterCommandStartingWithWMRaisesTheMotionFlagBeforeTheReply) {
    const MoveCase cases[] = {
        {":WM03#", true, true},   {":WMab#", true, true},  {":WM3#", true, false},
        {":WM003#", true, false}, {":wm03#", true, false}, {":WM03#", false, false},
    };
    std::int64_t tickStart = 2'000'000;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.command + (c.ready ? " ready" : " not ready"));
        state.deviceReady = c.ready;
        const std::int64_t deadlineBefore = server.MotionSettleDeadlineMs();
        const std::int32_t slot = SlotIndexOf(memory.PointerValue());
        Produce(c.command, 1);
        services.now = tickStart;
        bool replyWrittenBeforeFlag = false;
        services.onRegistryWrite = [&](const std::wstring&, const std::wstring&) {
            replyWrittenBeforeFlag = IsSlotComplete(memory.Slot(slot));
        };

        const Events events = Tick(c.ready);

        const bool raised = std::count(events.begin(), events.end(), "registry FilterWheelInMotion=1") == 1;
        EXPECT_EQ(raised, c.raisesFlag);
        EXPECT_FALSE(replyWrittenBeforeFlag);
        EXPECT_EQ(server.MotionSettleDeadlineMs(), c.raisesFlag ? tickStart + 2000 : deadlineBefore);
        EXPECT_TRUE(IsSlotComplete(memory.Slot(slot)));
        tickStart += 10'000;
    }
}

struct PositionCase {
    std::string reply;
    bool valid;
    std::int32_t position;
};

TEST_F(CommandServerTest, PositionPollTakesOnlyTwoDigitsAndAHash) {
    const PositionCase cases[] = {
        {"03#", true, 3},  {"00#", true, 0},  {"99#", true, 99}, {"0#3", false, 0},
        {"a3#", false, 0}, {"3a#", false, 0}, {"   ", false, 0}, {"-3#", false, 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.reply);
        services.registry.clear();
        services.events.clear();
        services.replies[":WP#"] = {"05#"};
        server.QueryPosition();
        services.events.clear();
        services.registry.clear();
        services.replies[":WP#"] = {c.reply};

        server.QueryPosition();

        if (c.valid) {
            EXPECT_EQ(server.FilterWheelPosition(), c.position);
            EXPECT_EQ(services.registry[L"FilterWheelPosition"], std::to_wstring(c.position));
            EXPECT_EQ(services.events.back(), "position label");
        } else {
            EXPECT_EQ(server.FilterWheelPosition(), 5);
            EXPECT_EQ(services.events, (Events{"send :WP#", "read 3"}));
        }
    }
}

TEST_F(CommandServerTest, IdlePollFallsDueOnlyAfterMoreThan1005Milliseconds) {
    const std::int64_t lastPoll = server.LastPositionPollMs();
    services.replies[":WP#"] = {"03#", "03#"};
    services.now = lastPoll + 1005;
    EXPECT_EQ(Tick(), Events{});
    EXPECT_EQ(server.LastPositionPollMs(), lastPoll);

    services.clockReadings = {lastPoll + 1006, lastPoll + 1006, lastPoll + 1100};
    EXPECT_EQ(Tick(), (Events{"send :WP#", "read 3", "registry FilterWheelPosition=3",
                              "registry FilterWheelInMotion=0", "position label"}));
    EXPECT_EQ(server.LastPositionPollMs(), lastPoll + 1100) << "renewed by a reading after the poll";
}

TEST_F(CommandServerTest, MotionFlagFallsOnlyAtAPollStrictlyAfterTheDeadline) {
    Produce(":WM04#", 1);
    services.now = 3'000'000;
    Tick();
    ASSERT_EQ(server.MotionSettleDeadlineMs(), 3'002'000);
    const std::pair<std::int64_t, bool> cases[] = {{3'002'000, false}, {3'002'001, true}};
    for (const auto& [reading, falls] : cases) {
        SCOPED_TRACE(reading);
        services.events.clear();
        services.replies[":WP#"] = {"04#"};
        services.clockReadings = {reading};
        services.now = reading;
        server.QueryPosition();
        EXPECT_EQ(
            std::count(services.events.begin(), services.events.end(), "registry FilterWheelInMotion=0"),
            falls ? 1 : 0);
    }
}

TEST_F(CommandServerTest, NotReadyWhileIdleSkipsThePollRenewsItsTimeAndClosesTheWindow) {
    state.deviceReady = false;
    services.clockReadings = {server.LastPositionPollMs() + 2000, server.LastPositionPollMs() + 2003};
    const std::int64_t expected = server.LastPositionPollMs() + 2003;
    EXPECT_EQ(Tick(false), Events{"close"});
    EXPECT_EQ(server.LastPositionPollMs(), expected);
}

TEST_F(CommandServerTest, ShuttingDownClosesTheWindowWithoutRearming) {
    state.shuttingDown = true;
    EXPECT_EQ(Tick(false), Events{"close"});
}

TEST_F(CommandServerTest, ActivationRequestIsCarriedOutOnceAndCleared) {
    state.activateRequested = true;
    EXPECT_EQ(Tick(), Events{"restore and activate"});
    EXPECT_FALSE(state.activateRequested);
    EXPECT_EQ(Tick(), Events{});
}

TEST_F(CommandServerTest, TwentiethInvalidReplyCompletesAndCountsItsSlotThenCloses) {
    Produce(":WM03#", 1);
    services.onReadResponse = [&] {
        state.deviceReady = false;
        state.restartRequested = true;
    };
    EXPECT_EQ(Tick(false), (Events{"send :WM03#", "read 1", "close"}));
    EXPECT_EQ(ReplyIn(0), " ");
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
    EXPECT_EQ(server.ProcessedCommandCount(), 1);
}

TEST_F(CommandServerTest, AbandonedMutexCountsAsAcquiredIsReleasedLoggedOnceAndServingGoesOn) {
    Produce(":WM03#", 1);
    mutex.script = {PointerMutex::WaitResult::Abandoned};
    mutex.waits = mutex.releases = 0;

    Tick();

    EXPECT_EQ(mutex.releases, 1);
    EXPECT_FALSE(mutex.owned);
    EXPECT_EQ(server.AbandonedMutexCount(), 1);
    EXPECT_EQ(std::count_if(services.logLines.begin(), services.logLines.end(),
                            [](const std::string& l) { return l.find("abandoned") != std::string::npos; }),
              1);
    EXPECT_TRUE(IsSlotComplete(memory.Slot(0)));
    Produce(":WM04#", 1);
    Tick();
    EXPECT_EQ(server.AbandonedMutexCount(), 1);
    EXPECT_TRUE(IsSlotComplete(memory.Slot(1)));
}

TEST_F(CommandServerTest, FailingRegistryWriteEndsTheWindowWithARestartRequest) {
    services.replies[":WP#"] = {"03#"};
    ClockAfterLastPoll(2000);
    services.registryFails = true;

    EXPECT_EQ(Tick(false), (Events{"send :WP#", "read 3", "close"}));

    EXPECT_TRUE(state.restartRequested);
    EXPECT_EQ(services.logLines, std::vector<std::string>{"ERROR: registry store failed"});
}

TEST_F(CommandServerTest, FailingLockEndsTheWindowWithARestartRequestAndLeavesTheSlotPending) {
    Produce(":WM03#", 1);
    mutex.waitThrows = true;

    EXPECT_EQ(Tick(false), Events{"close"});

    EXPECT_TRUE(state.restartRequested);
    EXPECT_EQ(services.logLines, std::vector<std::string>{"ERROR: wait for the pointer mutex failed"});
    EXPECT_FALSE(IsSlotComplete(memory.Slot(0)));
    EXPECT_EQ(server.ProcessedCommandCount(), 0);
}

TEST_F(CommandServerTest, AWaitGivenUpForAClosingWindowEndsTheServiceWithoutARestart) {
    Produce(":WM03#", 1);
    state.shuttingDown = true;
    mutex.script = {PointerMutex::WaitResult::TimedOut};

    EXPECT_FALSE(server.CommandTimer_Elapsed());

    EXPECT_FALSE(state.restartRequested);
    EXPECT_TRUE(services.logLines.empty());
    EXPECT_FALSE(IsSlotComplete(memory.Slot(0)));
    EXPECT_EQ(server.ProcessedCommandCount(), 0);
}

TEST_F(CommandServerTest, TickBeforeTheServiceBeganEndsWithARestartRequest) {
    CommandServer unbegun(state, services);
    EXPECT_FALSE(unbegun.CommandTimer_Elapsed());
    EXPECT_TRUE(state.restartRequested);
    ASSERT_EQ(services.logLines.size(), 1u);
    EXPECT_TRUE(services.logLines[0].starts_with("ERROR: "));
}

TEST_F(CommandServerTest, IsNumericReplyWantsDigitsBeforeTheHash) {
    const std::tuple<std::string, std::int32_t, bool> cases[] = {
        {"03#", 2, true}, {"#", 0, true},    {"123456#", 6, true}, {"0#3", 2, false},
        {"0#3", 1, true}, {"03#", 3, false}, {"03#", -1, false},   {"", 0, false},
    };
    for (const auto& [reply, hashIndex, numeric] : cases) {
        SCOPED_TRACE(reply + " at " + std::to_string(hashIndex));
        state.lastReply = reply;
        EXPECT_EQ(server.IsNumericReply(hashIndex), numeric);
    }
}

TEST_F(CommandServerTest, BeginServiceResetsTheWindowsCountersButKeepsThePosition) {
    Produce(":WM03#", 1);
    services.now = 4'000'000;
    Tick();
    services.replies[":WP#"] = {"06#"};
    server.QueryPosition();
    services.now = 5'000'000;

    server.BeginService(queue, window);

    EXPECT_EQ(server.ProcessedCommandCount(), 0);
    EXPECT_EQ(server.MotionSettleDeadlineMs(), 0);
    EXPECT_FALSE(server.FirmwareOutdated());
    EXPECT_EQ(server.LastPositionPollMs(), 5'000'000);
    EXPECT_EQ(server.FilterWheelPosition(), 6);
}

// Every pair of length bytes, each in a slot of its own that is otherwise full of 'w': a slot out of
// format, like an empty command, gets an empty reply and its mark; one in format gets the wheel's
// (here invalid) reply. Nothing but the reply bytes and the mark of that slot ever changes.
TEST_F(CommandServerTest, EveryPairOfLengthBytesIsServedWithoutLeavingItsSlot) {
    std::int64_t expectedOutOfFormat = 0;
    for (int commandLength = 0; commandLength < 256; ++commandLength) {
        for (int replyLength = 0; replyLength < 256; ++replyLength) {
            SCOPED_TRACE(std::to_string(commandLength) + "/" + std::to_string(replyLength));
            const std::int32_t pointer = memory.PointerValue();
            const SlotBytes slot = memory.Slot(SlotIndexOf(pointer));
            std::fill(slot.begin(), slot.end(), std::uint8_t{'w'});
            slot[kCommandLengthAt] = static_cast<std::uint8_t>(commandLength);
            slot[kReplyLengthAt] = static_cast<std::uint8_t>(replyLength);
            slot[kCompletionMarkAt] = 0;
            memory.SetPointer(pointer + 1);
            std::vector<std::uint8_t> expected = memory.Snapshot();
            const bool outOfFormat = commandLength >= 100 || (commandLength > 0 && replyLength >= 99);
            const bool exchanged = !outOfFormat && commandLength > 0;
            const auto replyAt = expected.begin() + static_cast<std::ptrdiff_t>(
                                                        memory.SnapshotOffsetOf(slot.data() + kReplyTextAt));
            std::fill(replyAt, replyAt + 98, std::uint8_t{0});
            std::fill(replyAt, replyAt + (exchanged ? replyLength : 0), std::uint8_t{' '});
            replyAt[98] = kCompletionMark;
            services.events.clear();
            services.logLines.clear();

            ASSERT_TRUE(server.CommandTimer_Elapsed());

            ASSERT_EQ(memory.Snapshot(), expected);
            ASSERT_EQ(services.events.size(), exchanged ? 2u : 0u);
            ASSERT_EQ(services.logLines.size(), outOfFormat ? 1u : 0u);
            expectedOutOfFormat += outOfFormat;
        }
    }
    EXPECT_EQ(server.OutOfFormatSlotCount(), expectedOutOfFormat);
    EXPECT_EQ(server.ProcessedCommandCount(), 256 * 256);
}

// Random slot contents and random pointer values, with a fixed seed so a failure repeats: the server
// never writes outside the slot it serves, never takes the lock on an idle tick, and keeps serving.
TEST_F(CommandServerTest, RandomSlotsAndPointersNeverLeadOutsideTheServedSlot) {
    std::mt19937 random(20240601);
    const auto below = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
    for (int step = 0; step < 5000; ++step) {
        SCOPED_TRACE(step);
        switch (below(4)) {
        case 0: {
            const SlotBytes slot = memory.Slot(below(100));
            std::generate(slot.begin(), slot.end(), [&] { return static_cast<std::uint8_t>(random()); });
            break;
        }
        case 1: {
            const std::int32_t choices[] = {
                static_cast<std::int32_t>(random()), server.ProcessedCommandCount() + below(3),
                server.ProcessedCommandCount() - below(3), -1, std::numeric_limits<std::int32_t>::max()};
            memory.SetPointer(choices[below(5)]);
            break;
        }
        case 2:
            services.now += below(3000);
            break;
        default: {
            const std::int32_t count = server.ProcessedCommandCount();
            const std::int32_t pointer = memory.PointerValue();
            const bool pending = pointer > count;
            const std::size_t slotAt = memory.SnapshotOffsetOf(memory.Slot(SlotIndexOf(count)).data());
            std::vector<std::uint8_t> before = memory.Snapshot();
            const int waits = mutex.waits;

            ASSERT_TRUE(server.CommandTimer_Elapsed());

            std::vector<std::uint8_t> after = memory.Snapshot();
            if (pending) {
                ASSERT_EQ(after[slotAt + kCompletionMarkAt], kCompletionMark);
                ASSERT_EQ(server.ProcessedCommandCount(), count + 1);
                std::fill_n(before.begin() + static_cast<std::ptrdiff_t>(slotAt + kReplyTextAt), 99, 0);
                std::fill_n(after.begin() + static_cast<std::ptrdiff_t>(slotAt + kReplyTextAt), 99, 0);
            } else {
                ASSERT_EQ(mutex.waits, waits);
                ASSERT_EQ(server.ProcessedCommandCount(), count);
            }
            ASSERT_EQ(after, before);
            ASSERT_FALSE(mutex.owned);
        }
        }
        ASSERT_TRUE(memory.GuardsIntact());
    }
    EXPECT_FALSE(state.restartRequested);
}

} // namespace
} // namespace qfw::bridge
