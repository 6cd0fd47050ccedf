#include "program_version.h"
#include "version.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace qfw {
namespace {

struct VersionCase {
    ProgramVersion version;
    std::string text;
    std::int32_t number;
};

TEST(ProgramVersion, TextRunsMinorAndBuildTogetherAndNumberWeighsThem) {
    const VersionCase cases[] = {
        {{1, 0, 0, 0}, "1.00", 100},  {{1, 0, 5}, "1.05", 105},  {{1, 12, 3}, "1.123", 223},
        {{2, 3, 4, 99}, "2.34", 234}, {{0, 0, 0, 0}, "0.00", 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VersionText(c.version), c.text);
        EXPECT_EQ(VersionNumber(c.version), c.number);
    }
}

TEST(ProgramVersion, NumberTrapsOnOverflowInEachStep) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const ProgramVersion overflowing[] = {
        {kMax / 100 + 1, 0, 0},          // major * 100
        {0, kMax / 10 + 1, 0},           // minor * 10
        {kMax / 100, 9, 0},              // major part + minor part
        {kMax / 100, 0, kMax % 100 + 1}, // + build
    };
    for (const ProgramVersion& version : overflowing) {
        SCOPED_TRACE(VersionText(version));
        EXPECT_THROW(VersionNumber(version), std::overflow_error);
    }
    EXPECT_EQ(VersionNumber({kMax / 100, 0, kMax % 100}), kMax);
}

TEST(ProgramVersion, ProgramCarriesTheProjectsVersion) {
    // The build passes the version written in CMakeLists.txt as text; the code's constant is
    // configured from the same place, so the two can differ only where the configuring breaks.
    const std::string expected = QFW_PROJECT_VERSION;
    const std::string configured =
        std::to_string(kProgramVersion.major) + "." + std::to_string(kProgramVersion.minor) + "." +
        std::to_string(kProgramVersion.build) + "." + std::to_string(kProgramVersion.revision);
    EXPECT_EQ(configured, expected);
}

} // namespace
} // namespace qfw
