#include "threadpool_timer.h"

#include "handles.h"
#include "pool_callback.h"
#include "relative_due_time.h"

#include <utility>

namespace qfw::win {

ThreadpoolTimer::ThreadpoolTimer(Callback callback) : callback_(std::move(callback)) {
    timer_ = ::CreateThreadpoolTimer(&ThreadpoolTimer::Elapsed, this, nullptr);
    if (timer_.load() == nullptr)
        ThrowLastError("CreateThreadpoolTimer");
}

ThreadpoolTimer::~ThreadpoolTimer() {
    Close();
    // Destroyed by its own callback: the pool frees the timer once that callback returns.
    if (const PTP_TIMER timer = timer_.load())
        ::CloseThreadpoolTimer(timer);
}

void ThreadpoolTimer::Arm(std::chrono::milliseconds due) {
    const PTP_TIMER timer = timer_.load();
    if (closed_ || timer == nullptr)
        return;
    FILETIME dueTime = RelativeDueFileTime(due);
    ::SetThreadpoolTimer(timer, &dueTime, 0, 0);
}

void ThreadpoolTimer::Close() noexcept {
    closed_ = true;
    const PTP_TIMER timer = timer_.load();
    if (timer == nullptr)
        return;
    if (IsInsideCallbackOf(this)) {
        ::SetThreadpoolTimer(timer, nullptr, 0, 0);
        return;
    }
    // A callback that read the flag before it was set may still arm the timer: let it finish,
    // then nothing arms the timer any more and cancelling it holds.
    ::WaitForThreadpoolTimerCallbacks(timer, FALSE);
    ::SetThreadpoolTimer(timer, nullptr, 0, 0);
    ::WaitForThreadpoolTimerCallbacks(timer, TRUE);
    timer_ = nullptr;
    ::CloseThreadpoolTimer(timer);
}

void ThreadpoolTimer::WaitForRunningCallback() noexcept {
    if (const PTP_TIMER timer = timer_.load())
        ::WaitForThreadpoolTimerCallbacks(timer, FALSE);
}

void CALLBACK ThreadpoolTimer::Elapsed(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
    auto* self = static_cast<ThreadpoolTimer*>(context);
    RunPoolCallback(self, self->callback_);
}

} // namespace qfw::win
