#pragma once

#include "one_shot_timer.h"

#include <windows.h>

#include <atomic>

namespace qfw::win {

// One-shot timer of the thread pool (CreateThreadpoolTimer). Its resolution is the system timer
// period, often 15.6 ms; HighResolutionTimer is the one for ticks of 1 ms.
class ThreadpoolTimer final : public OneShotTimer {
  public:
    // Throws std::system_error when the pool cannot make the timer.
    explicit ThreadpoolTimer(Callback callback);
    ~ThreadpoolTimer() override;

    void Arm(std::chrono::milliseconds due) override;
    void Close() noexcept override;
    // Returns once a callback that is running now has returned; the timer stays armed as it was.
    // Not from inside the callback.
    void WaitForRunningCallback() noexcept;

  private:
    static void CALLBACK Elapsed(PTP_CALLBACK_INSTANCE instance, void* context, PTP_TIMER timer);

    Callback callback_;
    std::atomic<bool> closed_{false};
    // Read by the callback's thread when it re-arms, cleared by the owner's Close.
    std::atomic<PTP_TIMER> timer_{nullptr};
};

} // namespace qfw::win
