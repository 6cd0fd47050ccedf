/*
 * Reads the figures by position from a sorted copy of the round trips.
 */
#include "round_trip_stats.h"

#include <algorithm>
#include <cstddef>

namespace qfw::queueclient {

RoundTripStats Summarise(std::vector<double> roundTripsMs) {
    if (roundTripsMs.empty())
        return {};
    std::sort(roundTripsMs.begin(), roundTripsMs.end());
    const std::size_t n = roundTripsMs.size();
    const double median =
        n % 2 == 1 ? roundTripsMs[n / 2] : (roundTripsMs[n / 2 - 1] + roundTripsMs[n / 2]) / 2.0;
    // Rounds 99 % of n up in integers: n = 100 gives rank 99, n = 10 gives rank 10, the maximum.
    const std::size_t p99Rank = (99 * n + 99) / 100;
    return {median, roundTripsMs[p99Rank - 1], roundTripsMs.back()};
}

} // namespace qfw::queueclient
