#include "version.h"

#include "checked.h"
#include "decimal.h"

namespace qfw {

std::string VersionText(const ProgramVersion& version) {
    return FormatDecimal(version.major) + "." + FormatDecimal(version.minor) + FormatDecimal(version.build);
}

std::int32_t VersionNumber(const ProgramVersion& version) {
    const std::int32_t majorPart = CheckedMul(version.major, std::int32_t{100});
    const std::int32_t minorPart = CheckedMul(version.minor, std::int32_t{10});
    return CheckedAdd(CheckedAdd(majorPart, minorPart), version.build);
}

} // namespace qfw
