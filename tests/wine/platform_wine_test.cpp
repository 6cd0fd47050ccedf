// The platform wrappers against the real kernel objects, thread pool and registry of Wine.
#include "file_mapping.h"
#include "high_resolution_timer.h"
#include "named_event.h"
#include "named_mutex.h"
#include "registry_key.h"
#include "text.h"
#include "threadpool_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qfw::win {
namespace {

using std::chrono::milliseconds;

// Long enough for a loaded machine; a wait that reaches it is a failure, not a timing.
constexpr DWORD kDeadlineMs = 10'000;
// How long a test watches for something that must not happen.
constexpr DWORD kQuietMs = 100;

// Object names of this test run only, so that runs beside each other never meet.
std::wstring UniqueName(const std::wstring& what) {
    // Within one run the process id is the same, so tests must pass a different `what` to stay
    // apart from each other.
    return L"QfwPlatformWineTest." + std::to_wstring(::GetCurrentProcessId()) + L"." + what;
}

// Unnamed, not signalled at first, and reset by the wait that it satisfies, so one signal lets
// exactly one wait through.
UniqueHandle AutoResetEvent() {
    UniqueHandle event(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event)
        ThrowLastError("CreateEvent");
    return event;
}

// For an auto-reset event a true result also consumes the signal, so asking again waits for a new
// one.
bool Signalled(const UniqueHandle& event, DWORD timeoutMs = kDeadlineMs) {
    return ::WaitForSingleObject(event.get(), timeoutMs) == WAIT_OBJECT_0;
}

// Runs `body` on a thread of its own and waits for its end.
void OnOtherThread(const std::function<void()>& body) {
    // Windows gives a mutex to a thread, and the owner can take it again at once, so whether it is
    // free has to be asked from another thread. An exception that leaves `body` would end the
    // whole program.
    std::thread(body).join();
}

// ---- one-shot timers ----------------------------------------------------------------------------

struct TimerKind {
    const char* name;
    // May return null when the system refuses this kind of timer; SetUp turns that into a skipped
    // test.
    std::function<std::unique_ptr<OneShotTimer>(OneShotTimer::Callback)> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the kind's name instead of the raw
// bytes of the struct.
void PrintTo(const TimerKind& kind, std::ostream* out) {
    *out << kind.name;
}

const TimerKind kTimerKinds[] = {
    {"Pool",
     [](OneShotTimer::Callback callback) { return std::make_unique<ThreadpoolTimer>(std::move(callback)); }},
    {"HighResolution",
     [](OneShotTimer::Callback callback) -> std::unique_ptr<OneShotTimer> {
         return HighResolutionTimer::TryCreate(std::move(callback));
     }},
};

// A timer whose callback counts its ticks, signals `ticked` and then runs `tick` (the test's
// own behaviour for that tick, re-arming included).
class OneShotTimerTest : public ::testing::TestWithParam<TimerKind> {
  protected:
    // Makes a throwaway timer just to learn whether this kind is available; a skip in SetUp keeps
    // the test body from running.
    void SetUp() override {
        if (!GetParam().make([] {}))
            GTEST_SKIP() << "the system refuses high-resolution timers";
    }

    void Make(std::function<void(int)> tick = [](int) {}) {
        // Stored before the timer exists, so the callback cannot run against a tick function that
        // is not yet in place.
        tick_ = std::move(tick);
        timer = GetParam().make([this] {
            // Counted before the signal, so a test woken by `ticked` sees this tick in `ticks`.
            // The signal comes before `tick_`, so the test may already run on while the tick's own
            // behaviour is still under way.
            const int count = ++ticks;
            ::SetEvent(ticked.get());
            tick_(count);
        });
    }

    // No tick comes within the quiet time; ticks before the call are not counted.
    bool Quiet() {
        ::ResetEvent(ticked.get());
        // The reset before this matters because an auto-reset event keeps an unconsumed signal,
        // and an old tick would then look like a new one.
        return !Signalled(ticked, kQuietMs);
    }

    // Atomic because the callback counts on another thread while the test reads.
    std::atomic<int> ticks{0};
    UniqueHandle ticked = AutoResetEvent();
    std::unique_ptr<OneShotTimer> timer;

  private:
    std::function<void(int)> tick_;
};

TEST_P(OneShotTimerTest, FiresOncePerArm) {
    Make();
    for (int arm = 1; arm <= 3; ++arm) {
        // The next arm comes only after the previous tick was seen, so the count must match the
        // arm number on each round.
        timer->Arm(milliseconds(1));
        ASSERT_TRUE(Signalled(ticked)) << "arm " << arm;
        EXPECT_EQ(arm, ticks);
    }
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(3, ticks);
}

TEST_P(OneShotTimerTest, ArmFromInsideTheCallbackFiresAgain) {
    UniqueHandle third = AutoResetEvent();
    Make([&](int count) {
        // The test arms once and ticks 1 and 2 arm again, which makes three ticks in all; the
        // third arms nothing, so quiet must follow.
        if (count < 3)
            timer->Arm(milliseconds(1));
        else
            ::SetEvent(third.get());
    });
    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(third));
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(3, ticks);
}

TEST_P(OneShotTimerTest, CloseWhileArmedStopsTheTimer) {
    // Each tick arms the next, so without Close the ticks would go on and Quiet would fail.
    Make([&](int) { timer->Arm(milliseconds(1)); });
    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(ticked));
    timer->Close();
    // Read after Close, because more ticks may have run between the first signal and the close.
    const int ticksAtClose = ticks;
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(ticksAtClose, ticks);
}

TEST_P(OneShotTimerTest, CloseWaitsForTheRunningCallbackWhoseRearmThenDoesNothing) {
    UniqueHandle entered = AutoResetEvent();
    UniqueHandle mayFinish = AutoResetEvent();
    std::atomic<bool> finished{false};
    // Holds the callback open until the test allows it to end, so that Close is sure to meet a
    // running callback. The wait has a limit, so a failing test cannot hang here for good.
    Make([&](int) {
        ::SetEvent(entered.get());
        ::WaitForSingleObject(mayFinish.get(), kDeadlineMs);
        finished = true;
        // By now Close has been called, so this arm must have no effect; the final count of 1
        // checks that.
        timer->Arm(milliseconds(1));
    });
    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(entered));

    std::atomic<bool> finishedWhenCloseReturned{false};
    UniqueHandle closeReturned = AutoResetEvent();
    // Close is expected to block, so it runs on its own thread and leaves the test free to watch
    // it and then let the callback finish.
    std::thread closer([&] {
        timer->Close();
        // Copied right after Close returns: it is true only if the callback had got past its wait
        // by then.
        finishedWhenCloseReturned = finished.load();
        ::SetEvent(closeReturned.get());
    });
    EXPECT_FALSE(Signalled(closeReturned, kQuietMs)) << "Close returned while the callback ran";
    ::SetEvent(mayFinish.get());
    closer.join();

    EXPECT_TRUE(finishedWhenCloseReturned);
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(1, ticks);
}

TEST_P(OneShotTimerTest, ArmAfterCloseDoesNothing) {
    Make();
    timer->Close();
    // A delay of zero would fire at once if the closed timer still took orders. The second Close
    // checks that closing twice does no harm.
    timer->Arm(milliseconds(0));
    timer->Close();
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(0, ticks);
}

TEST_P(OneShotTimerTest, ThrowingTickIsNotArmedAgainAndTheTimerStillWorks) {
    Make([&](int count) {
        // The tick was already counted and signalled before this throw, so the test sees it
        // although its re-arm is never reached.
        if (count == 1)
            throw std::runtime_error("tick failed");
        timer->Arm(milliseconds(1));
    });
    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(ticked));
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(1, ticks);

    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(ticked));
    // From the second tick on the callback arms itself again, so more ticks may have come by now
    // and an exact count would be a race.
    EXPECT_GE(ticks, 2);
}

TEST_P(OneShotTimerTest, CloseFromInsideTheCallbackDoesNotWaitForItself) {
    UniqueHandle closed = AutoResetEvent();
    Make([&](int) {
        // Waiting for running callbacks here would mean waiting for itself, a deadlock; `closed`
        // would then not be signalled.
        timer->Close();
        timer->Arm(milliseconds(1));
        ::SetEvent(closed.get());
    });
    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(closed));
    // The signal comes from inside the callback, which may still be on its way out when the timer
    // is destroyed here.
    timer.reset();
    EXPECT_EQ(1, ticks);
}

// Figures for the reader only: the period that 1 ms ticks really show on this system.
TEST_P(OneShotTimerTest, ReportsThePeriodOf200TicksOf1Ms) {
    constexpr int kTicks = 200;
    std::vector<LONGLONG> stamps;
    // Room for the stamps is taken up front, so no tick's timing includes a reallocation.
    stamps.reserve(kTicks);
    UniqueHandle done = AutoResetEvent();
    Make([&](int count) {
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        // Needs no lock: the stamp is stored before the next tick is armed, so two ticks do not
        // write at the same time.
        stamps.push_back(now.QuadPart);
        if (count < kTicks)
            timer->Arm(milliseconds(1));
        else
            ::SetEvent(done.get());
    });
    timer->Arm(milliseconds(1));
    ASSERT_TRUE(Signalled(done, 60'000));
    // Close waits for a callback that is still running, so the last tick is over before its stamps
    // are read.
    timer->Close();

    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    std::vector<double> gapsMs;
    // 200 stamps give 199 gaps, so the mean divides by 199 and the median is the sorted gap at
    // index 99.
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gapsMs.push_back(1000.0 * static_cast<double>(stamps[i] - stamps[i - 1]) /
                         static_cast<double>(frequency.QuadPart));
    std::sort(gapsMs.begin(), gapsMs.end());
    const double totalMs = 1000.0 * static_cast<double>(stamps.back() - stamps.front()) /
                           static_cast<double>(frequency.QuadPart);
    std::printf("%s timer, %d ticks of 1 ms: mean %.3f ms, min %.3f, median %.3f, max %.3f\n",
                GetParam().name, kTicks, totalMs / static_cast<double>(gapsMs.size()), gapsMs.front(),
                gapsMs[gapsMs.size() / 2], gapsMs.back());
    // The number of ticks is the only thing checked; the printed times cannot fail the test.
    EXPECT_EQ(kTicks, ticks);
}

// The kind's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, OneShotTimerTest, ::testing::ValuesIn(kTimerKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HighResolutionTimerWine, FactoryReportsWhetherTheSystemAcceptsTheFlag) {
    const auto timer = HighResolutionTimer::TryCreate([] {});
    std::printf("high-resolution waitable timer: %s\n", timer ? "accepted" : "refused");
    const auto finest = MakeFinestTimer([] {});
    EXPECT_NE(nullptr, finest);
    // Passes on either kind of system: the finest timer must be a high-resolution one exactly when
    // TryCreate could make one.
    EXPECT_EQ(timer != nullptr, dynamic_cast<HighResolutionTimer*>(finest.get()) != nullptr);
}

// ---- named mutex --------------------------------------------------------------------------------

TEST(NamedMutexWine, FirstCallCreatesAndOwnsLaterCallsOpenWithoutOwnership) {
    const std::wstring name = UniqueName(L"Mutex.CreateOpen");
    auto first = NamedMutex::CreateOrOpen(name, true);
    EXPECT_TRUE(first.created);
    EXPECT_TRUE(first.ownership.has_value());
    // Asked from another thread, as the creating thread owns the mutex and would simply get it a
    // second time.
    OnOtherThread([&] { EXPECT_FALSE(first.mutex.acquire(milliseconds(0))) << "created with ownership"; });

    OnOtherThread([&] {
        // Ownership is requested here too, but for a mutex that exists already the request must
        // have no effect.
        auto second = NamedMutex::CreateOrOpen(name, true);
        EXPECT_FALSE(second.created);
        EXPECT_FALSE(second.ownership.has_value());
        EXPECT_FALSE(second.mutex.TryRelease()) << "an opener does not own it";
    });

    first.ownership.reset();
    // The guard from acquire is a temporary, so the mutex is given back on the same thread before
    // it ends.
    OnOtherThread([&] { EXPECT_TRUE(first.mutex.acquire(milliseconds(0))) << "released at once"; });
}

TEST(NamedMutexWine, CreatedWithoutOwnershipIsFree) {
    auto created = NamedMutex::CreateOrOpen(UniqueName(L"Mutex.Free"), false);
    EXPECT_TRUE(created.created);
    EXPECT_FALSE(created.ownership.has_value());
    OnOtherThread([&] { EXPECT_TRUE(created.mutex.acquire(milliseconds(0))); });
}

TEST(NamedMutexWine, OpenOfAMissingMutexThrowsNotFound) {
    // Caught by hand rather than with EXPECT_THROW, because the error code has to be checked as
    // well as the type.
    try {
        NamedMutex::Open(UniqueName(L"Mutex.Missing"));
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, error.code().value());
    }
}

TEST(NamedMutexWine, AcquireTimesOutWhileAnotherThreadHoldsIt) {
    const std::wstring name = UniqueName(L"Mutex.Held");
    auto created = NamedMutex::CreateOrOpen(name, false);
    UniqueHandle held = AutoResetEvent();
    UniqueHandle mayRelease = AutoResetEvent();
    std::thread holder([&] {
        // The NamedMutex is a temporary and gone after this statement, while the guard lives on,
        // so a guard must be able to release without the object it came from.
        const auto guard = NamedMutex::Open(name).acquire(NamedMutex::kNoTimeLimit);
        ::SetEvent(held.get());
        ::WaitForSingleObject(mayRelease.get(), kDeadlineMs);
    });
    ASSERT_TRUE(Signalled(held));

    const auto opened = NamedMutex::Open(name);
    // The holder cannot release before it is told to, so this wait has to run into its limit and
    // return no guard.
    EXPECT_FALSE(opened.acquire(milliseconds(50)).has_value());
    ::SetEvent(mayRelease.get());
    const auto guard = opened.acquire(milliseconds(kDeadlineMs));
    holder.join();
    ASSERT_TRUE(guard.has_value());
    // The holder's guard released the mutex before its thread ended, so this is an ordinary
    // handover.
    EXPECT_FALSE(guard->abandoned());
}

TEST(NamedMutexWine, MutexOfAnEndedOwnerCountsAsOwnedAndAbandoned) {
    const std::wstring name = UniqueName(L"Mutex.Abandoned");
    auto created = NamedMutex::CreateOrOpen(name, false);
    // Takes the mutex and ends without releasing it.
    OnOtherThread([&] { ::WaitForSingleObject(created.mutex.get(), 0); });

    // The wait still grants ownership when the previous owner's thread has ended; the guard just
    // records that it was abandoned, which warns that shared data may be half written.
    auto guard = created.mutex.acquire(milliseconds(kDeadlineMs));
    ASSERT_TRUE(guard.has_value());
    EXPECT_TRUE(guard->abandoned());
    // A proper release ends the abandoned state, so the next owner must see an ordinary mutex.
    guard.reset();
    OnOtherThread([&] {
        const auto next = created.mutex.acquire(milliseconds(0));
        ASSERT_TRUE(next.has_value());
        EXPECT_FALSE(next->abandoned());
    });
}

TEST(NamedMutexWine, GuardReleasesExactlyOnce) {
    auto created = NamedMutex::CreateOrOpen(UniqueName(L"Mutex.Once"), false);
    // Tries the mutex from another thread and gives it back at once, so asking does not change the
    // state being tested.
    const auto freeForOthers = [&] {
        bool taken = false;
        OnOtherThread([&] { taken = created.mutex.acquire(milliseconds(0)).has_value(); });
        return taken;
    };
    // Two acquisitions by one thread need two releases: one release too many frees it.
    auto outer = created.mutex.acquire(milliseconds(0));
    auto inner = created.mutex.acquire(milliseconds(0));
    ASSERT_TRUE(outer && inner);

    // `moved` takes over the one release that `inner` owed. Of two acquisitions one stays open
    // after it, so the mutex must still be held; if the moved-from guard or the second Release
    // also released, the count would drop to zero.
    MutexGuard moved = std::move(*inner);
    inner.reset();
    moved.Release();
    moved.Release();
    EXPECT_FALSE(freeForOthers()) << "released by the moved-from guard or by a second Release";
    // The second and last release that is due, after which another thread can take the mutex.
    outer.reset();
    EXPECT_TRUE(freeForOthers());
}

TEST(NamedMutexWine, TryReleaseTellsWhetherItHeldTheMutex) {
    auto created = NamedMutex::CreateOrOpen(UniqueName(L"Mutex.TryRelease"), true);
    ASSERT_TRUE(created.ownership.has_value());
    created.ownership->Release();
    EXPECT_FALSE(created.mutex.TryRelease());
    // Taken with a raw wait and so without a guard, which leaves TryRelease as its one release.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(created.mutex.get(), 0));
    EXPECT_TRUE(created.mutex.TryRelease());
    EXPECT_FALSE(created.mutex.TryRelease());
}

// ---- file mapping -------------------------------------------------------------------------------

constexpr std::size_t kQueueBytes = 20000;

TEST(FileMappingWine, CreatedZeroedThenOpenedWithItsContents) {
    const std::wstring name = UniqueName(L"Mapping.CreateOpen");
    auto first = FileMapping::CreateOrOpen(name, kQueueBytes);
    EXPECT_TRUE(first.created);
    const MappedView view = first.mapping.Map(0, kQueueBytes);
    // The view must report the size asked for, not the whole pages the system maps behind it.
    ASSERT_EQ(kQueueBytes, view.size());
    EXPECT_TRUE(std::all_of(view.bytes().begin(), view.bytes().end(), [](auto b) { return b == 0; }));
    view.data()[kQueueBytes - 1] = 0xFF;

    auto second = FileMapping::CreateOrOpen(name, kQueueBytes);
    EXPECT_FALSE(second.created);
    // Maps bytes 19800 to 19999, so the last one is the byte set through the first view. It also
    // shows that Map takes an offset off the system's allocation boundary.
    EXPECT_EQ(0xFF, second.mapping.Map(kQueueBytes - 200, 200).bytes().back());
}

TEST(FileMappingWine, ViewsAtAnyOffsetSeeEachOthersWrites) {
    const std::wstring name = UniqueName(L"Mapping.Views");
    auto created = FileMapping::CreateOrOpen(name, kQueueBytes);
    const MappedView whole = created.mapping.Map(0, kQueueBytes);
    const FileMapping opened = FileMapping::OpenExisting(name);

    // At 200 bytes a slot these start at 0, 12200 and 19800. Windows maps views only from
    // multiples of its allocation granularity, so Map has to round the offset down and move the
    // pointer forward itself.
    for (const std::size_t slot : {0u, 61u, 99u}) {
        const MappedView slotView = opened.Map(slot * 200, 200);
        ASSERT_EQ(200u, slotView.bytes().size());
        // One is added so that slot 0 also writes something other than the zero a new mapping
        // starts with.
        slotView.bytes().front() = static_cast<std::uint8_t>(slot + 1);
        EXPECT_EQ(slot + 1, whole.data()[slot * 200]) << "slot " << slot;
        // The last byte of the slot: for slot 99 that is 19999, the end of the mapping, so a view
        // that is short by one would show.
        whole.data()[slot * 200 + 199] = 0xFF;
        EXPECT_EQ(0xFF, slotView.bytes().back()) << "slot " << slot;
    }
}

TEST(FileMappingWine, ExistingMappingSmallerThanNeededIsRefused) {
    const std::wstring name = UniqueName(L"Mapping.Small");
    // Must stay alive for the next line, as the name disappears with its last handle. Opening an
    // existing mapping ignores the size asked for, so the wrapper has to compare sizes itself.
    const auto small = FileMapping::CreateOrOpen(name, 4);
    EXPECT_THROW(FileMapping::CreateOrOpen(name, kQueueBytes), std::length_error);
}

TEST(FileMappingWine, MissingMappingAndRangeBeyondTheMappingThrow) {
    EXPECT_THROW(FileMapping::OpenExisting(UniqueName(L"Mapping.Missing")), std::system_error);
    const auto created = FileMapping::CreateOrOpen(UniqueName(L"Mapping.Range"), kQueueBytes);
    // 1 << 20 is 1048576 bytes, far beyond the 20000 even after rounding up to whole pages.
    EXPECT_THROW(created.mapping.Map(0, 1 << 20), std::system_error);
}

// ---- named event and its watch ------------------------------------------------------------------

TEST(NamedEventWine, FirstCallCreatesLaterCallsOpen) {
    const std::wstring name = UniqueName(L"Event.CreateOpen");
    // Keeps its handle open; without it the event would be gone and the second call would create
    // it anew.
    const auto first = NamedEvent::CreateOrOpen(name);
    const auto second = NamedEvent::CreateOrOpen(name);
    EXPECT_TRUE(first.created);
    EXPECT_FALSE(second.created);
}

TEST(NamedEventWine, WatchRunsOncePerSetUntilClosed) {
    const std::wstring name = UniqueName(L"Event.Watch");
    const auto server = NamedEvent::CreateOrOpen(name);
    std::atomic<int> runs{0};
    UniqueHandle ran = AutoResetEvent();
    // The watch is given the raw handle, so `server` has to outlive it; being declared earlier, it
    // is destroyed later.
    EventWatch watch(server.event.get(), [&] {
        ++runs;
        ::SetEvent(ran.get());
        // Thrown after the signal, so the test sees the first run finish its count; the run for
        // the second Set then proves that the watch survived.
        if (runs == 1)
            throw std::runtime_error("a failed run does not end the watch");
    });

    // A second handle to the same event, opened by name, so the signal travels the way it would
    // from another process.
    const auto secondStart = NamedEvent::CreateOrOpen(name);
    for (int set = 1; set <= 2; ++set) {
        secondStart.event.Set();
        // Each run is awaited before the next Set, since two sets with no wait between them count
        // as one.
        ASSERT_TRUE(Signalled(ran)) << "set " << set;
        EXPECT_EQ(set, runs);
    }
    watch.Close();
    secondStart.event.Set();
    // Both earlier signals were consumed in the loop, so one seen here could only come from a run
    // after Close.
    EXPECT_FALSE(Signalled(ran, kQuietMs));
    EXPECT_EQ(2, runs);
}

// ---- registry text values -----------------------------------------------------------------------

TEST(RegistryKeyWine, GetStringReadsTextValuesOnly) {
    // Unlike the other named objects, a registry key stays after its handles are closed, so the
    // test deletes it at the end.
    const std::wstring path = L"SOFTWARE\\" + UniqueName(L"Registry");
    const RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, path, KEY_READ | KEY_WRITE);
    // The lengths given to std::wstring keep inner nulls that a plain literal would lose.
    // "Unterminated" is stored without any null, so GetString must go by the stored size. "Number"
    // is two characters of two bytes, the four bytes of a DWORD 7.
    const struct {
        const wchar_t* name;
        DWORD type;
        std::wstring data; // stored as is, without a terminator of its own
        std::optional<std::wstring> expected;
    } cases[] = {
        {L"Text", REG_SZ, std::wstring(L"COM3\0", 5), L"COM3"},
        {L"Unterminated", REG_SZ, L"COM12", L"COM12"},
        {L"Empty", REG_SZ, L"", L""},
        {L"InnerTerminator", REG_SZ, std::wstring(L"a\0b\0", 4), L"a"},
        {L"Expandable", REG_EXPAND_SZ, std::wstring(L"%WINDIR%\0", 9), L"%WINDIR%"},
        {L"Multi", REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5), std::nullopt},
        {L"Number", REG_DWORD, std::wstring(L"\x0007\0", 2), std::nullopt},
    };
    for (const auto& c : cases)
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegSetValueExW(key.get(), c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                   static_cast<DWORD>(c.data.size() * sizeof(wchar_t))));
    // Expected text stops at the first null, so "a\0b\0" reads as "a", and %WINDIR% comes back
    // unexpanded. An empty text is a value, while a wrong type gives nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, key.GetString(c.name)) << WideToUtf8(c.name);
    // A missing value gives the same nullopt as a value of another type, so callers cannot tell
    // the two apart by the result.
    EXPECT_EQ(std::nullopt, key.GetString(L"Missing"));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

} // namespace
} // namespace qfw::win
