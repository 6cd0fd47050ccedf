#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

namespace qfw::win {

// A thread-pool wait (CreateThreadpoolWait): each Watch registers one wait on a kernel object,
// and the callback runs once when the object is signalled. Nothing escapes the callback.
//
// Close has the semantics of OneShotTimer::Close: no Watch takes effect afterwards, and a
// running callback is waited for, except from inside that callback, where Close only stops
// further registrations. The watched object must stay open until Close has returned.
class ThreadpoolWait {
  public:
    // Throws std::system_error when the pool cannot make the wait.
    explicit ThreadpoolWait(std::function<void()> callback);
    ThreadpoolWait(const ThreadpoolWait&) = delete;
    ThreadpoolWait& operator=(const ThreadpoolWait&) = delete;
    ~ThreadpoolWait();

    // Waits for `object` without a time limit; replaces an earlier registration.
    void Watch(HANDLE object);
    void Close() noexcept;

  private:
    static void CALLBACK Signalled(PTP_CALLBACK_INSTANCE instance, void* context, PTP_WAIT wait,
                                   TP_WAIT_RESULT result);

    std::function<void()> callback_;
    std::atomic<bool> closed_{false};
    PTP_WAIT wait_ = nullptr;
};

} // namespace qfw::win
