#include "threadpool_wait.h"

#include "handles.h"
#include "pool_callback.h"

#include <utility>

namespace qfw::win {

ThreadpoolWait::ThreadpoolWait(std::function<void()> callback) : callback_(std::move(callback)) {
    wait_ = ::CreateThreadpoolWait(&ThreadpoolWait::Signalled, this, nullptr);
    if (wait_ == nullptr)
        ThrowLastError("CreateThreadpoolWait");
}

ThreadpoolWait::~ThreadpoolWait() {
    Close();
    // Destroyed by its own callback: the pool frees the wait once that callback returns.
    if (wait_ != nullptr)
        ::CloseThreadpoolWait(wait_);
}

void ThreadpoolWait::Watch(HANDLE object) {
    if (closed_)
        return;
    ::SetThreadpoolWait(wait_, object, nullptr);
}

void ThreadpoolWait::Close() noexcept {
    closed_ = true;
    if (wait_ == nullptr)
        return;
    if (IsInsideCallbackOf(this)) {
        ::SetThreadpoolWait(wait_, nullptr, nullptr);
        return;
    }
    // A callback that read the flag before it was set may still register the wait: let it
    // finish, then nothing registers it any more and cancelling it holds.
    ::WaitForThreadpoolWaitCallbacks(wait_, FALSE);
    ::SetThreadpoolWait(wait_, nullptr, nullptr);
    ::WaitForThreadpoolWaitCallbacks(wait_, TRUE);
    ::CloseThreadpoolWait(std::exchange(wait_, nullptr));
}

void CALLBACK ThreadpoolWait::Signalled(PTP_CALLBACK_INSTANCE, void* context, PTP_WAIT, TP_WAIT_RESULT) {
    auto* self = static_cast<ThreadpoolWait*>(context);
    RunPoolCallback(self, self->callback_);
}

} // namespace qfw::win
