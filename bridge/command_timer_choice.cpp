#include "command_timer_choice.h"

#include "decimal.h"

#include <algorithm>
#include <utility>

namespace qfw::bridge {
namespace {

// The median, not the mean: the first ticks of a process meet page faults and thread start-up, and a
// loaded machine delays the odd tick by far more than a period; one such outlier would pull a mean
// of 16 over the threshold on a timer that honours 1 ms.
std::chrono::microseconds Median(std::vector<std::chrono::microseconds> periods) {
    const auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return *middle;
}

} // namespace

CommandTimerChoice::CommandTimerChoice(SwitchToHighResolution switchToHighResolution, LogSink log)
    : switchToHighResolution_(std::move(switchToHighResolution)), log_(std::move(log)) {
    periods_.reserve(kMeasuredIntervals);
}

void CommandTimerChoice::OnArmed(std::chrono::microseconds at) {
    armedAt_ = at;
    armed_ = !decided_;
}

// Armed to fired, not fired to fired: the gap between two ticks also holds the handler's own run
// time, a whole serial exchange when a command was served.
void CommandTimerChoice::OnFired(std::chrono::microseconds at) {
    if (!armed_)
        return;
    armed_ = false;
    periods_.push_back(std::max(at - armedAt_, std::chrono::microseconds{0}));
    if (periods_.size() == kMeasuredIntervals)
        Decide();
}

void CommandTimerChoice::Decide() {
    decided_ = true;
    const std::chrono::microseconds period = Median(periods_);
    const std::string measured = FormatMilliseconds(period);
    if (period <= kCoarsePeriodAbove) {
        log_("Command timer: thread-pool timer (measured period " + measured + ")");
    } else if (SwitchSucceeds()) {
        current_ = Timer::HighResolution;
        log_("Command timer: high-resolution waitable timer (measured pool timer period " + measured + ")");
    } else {
        log_("Command timer: thread-pool timer, high-resolution timer refused (measured period " + measured +
             ")");
    }
}

// A switch that fails leaves the pool timer driving the ticks, as a refused flag does.
bool CommandTimerChoice::SwitchSucceeds() noexcept {
    try {
        return switchToHighResolution_();
    } catch (...) {
        return false;
    }
}

std::string FormatMilliseconds(std::chrono::microseconds period) {
    const std::int64_t tenths = (std::max<std::int64_t>(period.count(), 0) + 50) / 100;
    return FormatDecimal(tenths / 10) + "." + FormatDecimal(tenths % 10) + " ms";
}

} // namespace qfw::bridge
