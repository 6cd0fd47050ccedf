#pragma once

#include "handles.h"
#include "one_shot_timer.h"
#include "threadpool_wait.h"

#include <atomic>
#include <memory>

namespace qfw::win {

// One-shot timer whose 1 ms means 1 ms: a high-resolution waitable timer
// (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, Windows 10 1803 and later) waited on by the pool.
class HighResolutionTimer final : public OneShotTimer {
  public:
    // nullptr when the system refuses high-resolution timers; other failures throw
    // std::system_error.
    static std::unique_ptr<HighResolutionTimer> TryCreate(Callback callback);
    ~HighResolutionTimer() override;

    void Arm(std::chrono::milliseconds due) override;
    void Close() noexcept override;

  private:
    HighResolutionTimer(UniqueHandle timer, Callback callback);

    std::atomic<bool> closed_{false};
    // Declared before the wait, so that the wait is closed before the timer it watches.
    UniqueHandle timer_;
    ThreadpoolWait wait_;
};

// The high-resolution timer where the system has it, otherwise the plain pool timer.
std::unique_ptr<OneShotTimer> MakeFinestTimer(OneShotTimer::Callback callback);

} // namespace qfw::win
