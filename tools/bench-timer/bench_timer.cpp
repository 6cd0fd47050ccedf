// BenchTimer: a program that does nothing but run a 1 ms one-shot timer, re-armed at the end of
// each tick, for a given time; then prints the ticks and their period as one JSON line.
//
//   BenchTimer pool SECONDS    a thread-pool timer
//   BenchTimer hires SECONDS   a high-resolution waitable timer waited on by the thread pool
//
// Exit code 0 on success, 1 when a timer cannot be made, 2 for a bad command line.

#include "bench_stats.h"
#include "handles.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace qfw::bench {
namespace {

constexpr LONGLONG kOneMillisecondRelative = -10'000; // in 100 ns units; negative means relative
constexpr double kMaxTicksPerSecond = 4'000.0;

// The start time of each tick. Ticks never overlap (each one arms the next), but they run on
// whichever pool thread is free, so every field is atomic.
class TickLog {
  public:
    explicit TickLog(double seconds) : times_(static_cast<std::size_t>(seconds * kMaxTicksPerSecond) + 1) {}

    // True while the timer is to be armed again.
    bool Record() {
        const std::size_t index = count_.load();
        if (index < times_.size()) {
            times_[index].store(clock_.Now());
            count_.store(index + 1);
        }
        return !stopping_.load();
    }
    void Stop() { stopping_.store(true); }

    std::size_t Ticks() const { return count_.load(); }

    std::vector<double> Periods() const {
        std::vector<double> periods;
        for (std::size_t i = 1; i < count_.load(); ++i)
            periods.push_back(clock_.Milliseconds(times_[i - 1].load(), times_[i].load()));
        return periods;
    }

  private:
    Stopwatch clock_;
    std::vector<std::atomic<std::int64_t>> times_;
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> stopping_{false};
};

struct PoolTimerPolicy {
    using Type = PTP_TIMER;
    static PTP_TIMER Invalid() { return nullptr; }
    static void Close(PTP_TIMER timer) {
        ::SetThreadpoolTimer(timer, nullptr, 0, 0);
        ::WaitForThreadpoolTimerCallbacks(timer, TRUE);
        ::CloseThreadpoolTimer(timer);
    }
};
struct PoolWaitPolicy {
    using Type = PTP_WAIT;
    static PTP_WAIT Invalid() { return nullptr; }
    static void Close(PTP_WAIT wait) {
        ::SetThreadpoolWait(wait, nullptr, nullptr);
        ::WaitForThreadpoolWaitCallbacks(wait, TRUE);
        ::CloseThreadpoolWait(wait);
    }
};
using UniquePoolTimer = win::UniqueAny<PoolTimerPolicy>;
using UniquePoolWait = win::UniqueAny<PoolWaitPolicy>;

FILETIME OneMillisecondFromNow() {
    ULARGE_INTEGER due;
    due.QuadPart = static_cast<ULONGLONG>(kOneMillisecondRelative);
    return {due.LowPart, due.HighPart};
}

void ArmPoolTimer(PTP_TIMER timer) {
    FILETIME due = OneMillisecondFromNow();
    ::SetThreadpoolTimer(timer, &due, 0, 0);
}

void CALLBACK OnPoolTick(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER timer) {
    if (static_cast<TickLog*>(context)->Record())
        ArmPoolTimer(timer);
}

void RunPoolTimer(TickLog& log, DWORD milliseconds) {
    UniquePoolTimer timer(::CreateThreadpoolTimer(OnPoolTick, &log, nullptr));
    if (!timer)
        win::ThrowLastError("CreateThreadpoolTimer");
    ArmPoolTimer(timer.get());
    ::Sleep(milliseconds);
    log.Stop();
    // A tick that was already running may have armed one more; the timer's owner cancels and
    // waits for it.
    ::WaitForThreadpoolTimerCallbacks(timer.get(), FALSE);
}

struct HighResolutionTimer {
    win::UniqueHandle timer;
    TickLog* log = nullptr;
};

void ArmHighResolutionTimer(HANDLE timer, PTP_WAIT wait) {
    LARGE_INTEGER due;
    due.QuadPart = kOneMillisecondRelative;
    if (!::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        return;
    ::SetThreadpoolWait(wait, timer, nullptr);
}

void CALLBACK OnHighResolutionTick(PTP_CALLBACK_INSTANCE, PVOID context, PTP_WAIT wait, TP_WAIT_RESULT) {
    auto& tick = *static_cast<HighResolutionTimer*>(context);
    if (tick.log->Record())
        ArmHighResolutionTimer(tick.timer.get(), wait);
}

void RunHighResolutionTimer(TickLog& log, DWORD milliseconds) {
    HighResolutionTimer tick{win::UniqueHandle(::CreateWaitableTimerExW(
                                 nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)),
                             &log};
    if (!tick.timer)
        win::ThrowLastError("CreateWaitableTimerExW with CREATE_WAITABLE_TIMER_HIGH_RESOLUTION");
    UniquePoolWait wait(::CreateThreadpoolWait(OnHighResolutionTick, &tick, nullptr));
    if (!wait)
        win::ThrowLastError("CreateThreadpoolWait");
    ArmHighResolutionTimer(tick.timer.get(), wait.get());
    ::Sleep(milliseconds);
    log.Stop();
    ::WaitForThreadpoolWaitCallbacks(wait.get(), FALSE);
}

std::optional<double> ParseSeconds(const wchar_t* text) {
    wchar_t* end = nullptr;
    const double seconds = std::wcstod(text, &end);
    if (end == text || *end != L'\0' || !(seconds > 0.0) || seconds > 3600.0)
        return std::nullopt;
    return seconds;
}

void PrintTicks(const TickLog& log) {
    const std::vector<double> periods = log.Periods();
    JsonLine()
        .Integer("ticks", static_cast<std::int64_t>(log.Ticks()))
        .Number("period_ms", Mean(periods))
        .Number("median_period_ms", Percentile(periods, 0.5))
        .Number("p99_period_ms", Percentile(periods, 0.99))
        .Print();
}

} // namespace
} // namespace qfw::bench

int wmain(int argc, wchar_t** argv) {
    using namespace qfw::bench;
    const std::optional<double> seconds = argc == 3 ? ParseSeconds(argv[2]) : std::nullopt;
    const std::wstring_view kind = argc == 3 ? argv[1] : L"";
    if (!seconds || (kind != L"pool" && kind != L"hires")) {
        std::fputs("usage: BenchTimer pool|hires SECONDS\n", stderr);
        return 2;
    }
    try {
        TickLog log(*seconds);
        const auto milliseconds = static_cast<DWORD>(*seconds * 1000.0);
        if (kind == L"pool")
            RunPoolTimer(log, milliseconds);
        else
            RunHighResolutionTimer(log, milliseconds);
        PrintTicks(log);
        return 0;
    } catch (const std::system_error& error) {
        return PrintError(error.what(), static_cast<DWORD>(error.code().value()));
    }
}
