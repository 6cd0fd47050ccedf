#pragma once

#include <cstdint>
#include <string>

namespace qfw {

struct ProgramVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
    std::int32_t revision = 0;
};

// The version as titles and the log show it: major, a point, then minor and build run together
// ("1.00" for 1.0.0.0). The revision is not shown.
std::string VersionText(const ProgramVersion& version);

// The version as one number that the wheel's identification compares with:
// major * 100 + minor * 10 + build. Throws std::overflow_error when that does not fit.
std::int32_t VersionNumber(const ProgramVersion& version);

} // namespace qfw
