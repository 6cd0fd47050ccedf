#include "high_resolution_timer.h"

#include "relative_due_time.h"
#include "threadpool_timer.h"

#include <utility>

// Older mingw-w64 headers lack the flag; its value is fixed by the Windows SDK.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace qfw::win {

std::unique_ptr<HighResolutionTimer> HighResolutionTimer::TryCreate(Callback callback) {
    UniqueHandle timer(
        ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer) {
        // Systems before Windows 10 1803 do not know the flag.
        if (::GetLastError() == ERROR_INVALID_PARAMETER)
            return nullptr;
        ThrowLastError("CreateWaitableTimerEx");
    }
    return std::unique_ptr<HighResolutionTimer>(
        new HighResolutionTimer(std::move(timer), std::move(callback)));
}

HighResolutionTimer::HighResolutionTimer(UniqueHandle timer, Callback callback)
    : timer_(std::move(timer)), wait_(std::move(callback)) {}

HighResolutionTimer::~HighResolutionTimer() {
    Close();
}

void HighResolutionTimer::Arm(std::chrono::milliseconds due) {
    if (closed_)
        return;
    LARGE_INTEGER dueTime{};
    dueTime.QuadPart = RelativeDueTime100ns(due);
    if (!::SetWaitableTimer(timer_.get(), &dueTime, 0, nullptr, nullptr, FALSE))
        ThrowLastError("SetWaitableTimer");
    wait_.Watch(timer_.get());
}

void HighResolutionTimer::Close() noexcept {
    closed_ = true;
    wait_.Close();
    ::CancelWaitableTimer(timer_.get());
}

std::unique_ptr<OneShotTimer> MakeFinestTimer(OneShotTimer::Callback callback) {
    if (auto timer = HighResolutionTimer::TryCreate(callback))
        return timer;
    return std::make_unique<ThreadpoolTimer>(std::move(callback));
}

} // namespace qfw::win
