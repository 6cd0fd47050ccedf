#pragma once

#include <cstdint>

namespace qfw {

// What the wait for the probe tool needs of the platform.
class ProbeWaitPlatform {
  public:
    virtual ~ProbeWaitPlatform() = default;
    // The high-resolution performance counter and its ticks per second.
    virtual std::int64_t Counter() = 0;
    virtual std::int64_t CounterFrequency() = 0;
    virtual bool ToolHasEnded() = 0;
    // Returns when the tool has ended, when a window message has arrived (and has been
    // dispatched), or after `milliseconds`, whichever comes first.
    virtual void WaitForEndOrMessage(std::uint32_t milliseconds) = 0;
    // Asks the system to end the tool; the end itself may come a moment later.
    virtual void EndTool() = 0;
};

// Raw counter ticks, not a duration: two seconds only on a 10 MHz counter.
inline constexpr std::int64_t kProbeLimitTicks = 20'000'000;

// Waits while the tool runs and fewer than `limitTicks` counter ticks have passed, sleeping on the
// tool itself rather than polling it. True when the tool has ended within the limit.
bool WaitForProbeTool(ProbeWaitPlatform& platform, std::int64_t limitTicks);

// The wait above; a tool still running at the limit is ended, and its end is not waited for:
// the next probe of a search is always of another port, so the limit alone is the cost of a hung
// port. True when the tool has ended on its own within the limit.
bool WaitForProbeToolOrEndIt(ProbeWaitPlatform& platform, std::int64_t limitTicks);

} // namespace qfw
