#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qfw::bridge {

// Which timer drives the command timer's 1 ms ticks. The plain thread-pool timer comes first; where
// its period turns out coarse (the classic 15.6 ms of the system tick), the high-resolution waitable
// timer takes over, if the system accepts its flag. The choice is made once per timer and logged once.
class CommandTimerChoice {
  public:
    enum class Timer { Pool, HighResolution };

    // Armed-to-fired intervals measured before the choice.
    static constexpr std::size_t kMeasuredIntervals = 16;
    // Periods above this mean the pool timer does not honour 1 ms.
    static constexpr std::chrono::microseconds kCoarsePeriodAbove{2000};

    // switchToHighResolution: creates the high-resolution timer and makes it drive the following
    // ticks; false when the system refuses the flag (the pool timer then stays, as it does when the
    // switch throws).
    using SwitchToHighResolution = std::function<bool()>;
    using LogSink = std::function<void(const std::string&)>;

    CommandTimerChoice(SwitchToHighResolution switchToHighResolution, LogSink log);

    // Times on one monotonic clock: when the pool timer was armed, and when its tick began.
    void OnArmed(std::chrono::microseconds at);
    void OnFired(std::chrono::microseconds at);

    Timer Current() const noexcept { return current_; }
    bool Decided() const noexcept { return decided_; }

  private:
    void Decide();
    bool SwitchSucceeds() noexcept;

    SwitchToHighResolution switchToHighResolution_;
    LogSink log_;
    std::vector<std::chrono::microseconds> periods_;
    std::chrono::microseconds armedAt_{0};
    bool armed_ = false;
    bool decided_ = false;
    Timer current_ = Timer::Pool;
};

// "15.6 ms": a period in milliseconds, rounded to one decimal, culture-independent; a negative
// period counts as 0.
std::string FormatMilliseconds(std::chrono::microseconds period);

} // namespace qfw::bridge
