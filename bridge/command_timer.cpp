#include "command_timer.h"

#include <chrono>
#include <exception>
#include <utility>

namespace qfw::bridge {
namespace {

std::chrono::microseconds Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

CommandTimer::CommandTimer(std::function<bool()> tick, std::function<void(const std::string&)> log)
    : tick_(std::move(tick)), log_(log), choice_([this] { return SwitchToHighResolution(); }, std::move(log)),
      pool_(std::make_unique<win::ThreadpoolTimer>([this] { OnPoolTick(); })) {}

CommandTimer::~CommandTimer() {
    Close();
}

void CommandTimer::Start() {
    ArmPool();
}

// Each timer's tick may arm the other one (the switch, and the way back after a failed arm), so
// neither is freed while a tick of the other could still reach it. Once the flag is set, a tick
// that starts runs nothing and arms nothing. The pool tick that is running (it may be making the
// high-resolution timer right now) is waited for first; then the high-resolution timer is closed,
// which waits for its own tick, the last one that could arm the pool timer; the pool timer goes
// last.
void CommandTimer::Close() noexcept {
    closed_ = true;
    pool_->WaitForRunningCallback();
    if (highResolution_)
        highResolution_->Close();
    pool_->Close();
}

void CommandTimer::ArmPool() {
    if (closed_)
        return;
    choice_.OnArmed(Now());
    pool_->Arm(kInterval);
}

// Until the choice is made the pool timer drives the ticks; after it, the timer it chose. The
// switch happens inside a pool tick, whose end then arms the new timer and never the old one.
void CommandTimer::OnPoolTick() {
    if (closed_)
        return;
    choice_.OnFired(Now());
    if (!tick_())
        return;
    if (choice_.Current() == CommandTimerChoice::Timer::HighResolution)
        ArmHighResolution();
    else
        ArmPool();
}

void CommandTimer::OnHighResolutionTick() {
    if (closed_)
        return;
    if (tick_())
        ArmHighResolution();
}

// A high-resolution timer that cannot be armed hands the ticks back to the pool timer, so that
// the service goes on at the pool timer's pace rather than stopping unseen.
void CommandTimer::ArmHighResolution() {
    if (closed_)
        return;
    try {
        highResolution_->Arm(kInterval);
    } catch (const std::exception& error) {
        log_(std::string("ERROR: Command timer: the high-resolution timer failed (") + error.what() +
             "); back to the thread-pool timer");
        ArmPool();
    }
}

bool CommandTimer::SwitchToHighResolution() {
    highResolution_ = win::HighResolutionTimer::TryCreate([this] { OnHighResolutionTick(); });
    return highResolution_ != nullptr;
}

} // namespace qfw::bridge
