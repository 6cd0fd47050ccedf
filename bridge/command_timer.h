#pragma once

#include "command_timer_choice.h"

#include "high_resolution_timer.h"
#include "threadpool_timer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace qfw::bridge {

// The command timer: one-shot, 1 ms, re-armed at the end of each tick that asks for it, so ticks
// never overlap. It starts on the plain thread-pool timer and moves to the high-resolution
// waitable timer when the pool timer's measured period shows that 1 ms does not mean 1 ms here.
class CommandTimer {
  public:
    static constexpr std::chrono::milliseconds kInterval{1};

    // `tick` runs on a thread-pool thread and says whether the timer is to fire again.
    CommandTimer(std::function<bool()> tick, std::function<void(const std::string&)> log);
    ~CommandTimer();

    void Start();
    // Stops for good and waits for a tick that is running. Not from inside a tick.
    void Close() noexcept;

  private:
    void OnPoolTick();
    void OnHighResolutionTick();
    void ArmPool();
    void ArmHighResolution();
    bool SwitchToHighResolution();

    // Set by Close on the owner's thread, read by the ticks of both timers before they run or arm.
    std::atomic<bool> closed_{false};
    std::function<bool()> tick_;
    std::function<void(const std::string&)> log_;
    CommandTimerChoice choice_;
    std::unique_ptr<win::ThreadpoolTimer> pool_;
    std::unique_ptr<win::HighResolutionTimer> highResolution_;
};

} // namespace qfw::bridge
