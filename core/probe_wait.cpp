#include "probe_wait.h"

#include <algorithm>

namespace qfw {
namespace {

// Whole milliseconds that cover `ticks`, rounded up so that the wait never wakes just short of the
// limit, and at least 1.
std::uint32_t MillisecondsCovering(std::int64_t ticks, std::int64_t frequency) {
    constexpr std::int64_t kLongestSingleWaitMs = 60'000;
    if (frequency <= 0)
        return 1;
    const std::int64_t wholeMs = ticks / frequency * 1000;
    const std::int64_t restMs = (ticks % frequency * 1000 + frequency - 1) / frequency;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(wholeMs + restMs, 1, kLongestSingleWaitMs));
}

} // namespace

bool WaitForProbeTool(ProbeWaitPlatform& platform, std::int64_t limitTicks) {
    const std::int64_t start = platform.Counter();
    for (;;) {
        if (platform.ToolHasEnded())
            return true;
        const std::int64_t elapsed = platform.Counter() - start;
        if (elapsed >= limitTicks)
            return false;
        platform.WaitForEndOrMessage(MillisecondsCovering(limitTicks - elapsed, platform.CounterFrequency()));
    }
}

bool WaitForProbeToolOrEndIt(ProbeWaitPlatform& platform, std::int64_t limitTicks) {
    if (WaitForProbeTool(platform, limitTicks))
        return true;
    platform.EndTool();
    return false;
}

} // namespace qfw
