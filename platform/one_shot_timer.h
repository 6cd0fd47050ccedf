#pragma once

#include <chrono>
#include <functional>

namespace qfw::win {

// A timer that fires once per Arm and runs its callback on a thread-pool thread. A callback
// that wants another tick arms the timer again at its end, so the ticks of one timer never
// overlap. Nothing escapes the callback: a tick that throws is simply not armed again.
//
// Threads: Arm and Close are called by the thread that owns the timer, or by the callback
// itself (or by the callback of a sibling timer, where the owner's close waits for that one
// before it closes this one, as the command timer's does). Close stops the timer for good and
// waits for a callback that is running, so that the owner may free what the callback uses as
// soon as Close returns. Called from inside the callback, Close only stops further arming (a
// callback cannot wait for itself); the owner's Close or the destructor finishes the job. A
// callback never sends to the owning thread (SendMessage and the like): the owner may be waiting
// for it in Close. It posts instead.
//
// The owner holds a timer through this base, so that the command timer can move from the
// high-resolution timer to the plain pool timer while the program runs.
class OneShotTimer {
  public:
    using Callback = std::function<void()>;

    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    virtual ~OneShotTimer() = default;

    // Fires once, `due` from now (whole milliseconds; zero or less fires at once). Arming an
    // armed timer moves its due time. No effect after Close.
    virtual void Arm(std::chrono::milliseconds due) = 0;
    // Stops the timer for good; see the class comment. Safe to call more than once.
    virtual void Close() noexcept = 0;
};

} // namespace qfw::win
