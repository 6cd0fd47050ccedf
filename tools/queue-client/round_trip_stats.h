#pragma once

#include <optional>
#include <vector>

namespace qfw::queueclient {

// Summary of the round trips of one run; every figure is empty when no command completed.
struct RoundTripStats {
    std::optional<double> medianMs;
    std::optional<double> p99Ms;
    std::optional<double> maxMs;
};

// The median is the middle value (the mean of the two middle ones for an even count); p99 is
// the nearest-rank percentile, the smallest value that at least 99 % of the values do not exceed.
RoundTripStats Summarise(std::vector<double> roundTripsMs);

} // namespace qfw::queueclient
