#include "device_info.h"

#include <gtest/gtest.h>

#include <string>

namespace qfw {
namespace {

constexpr std::int32_t kVersion100 = 100;

struct JudgeCase {
    const char* name;
    std::string reply;
    std::int32_t softwareVersionNumber;
    DeviceInfoVerdict expected;
};

// Fields: slots, model code, version field parsed, outdated, supported.
const JudgeCase kJudgeCases[] = {
    {"eight-slot model", "ABCDEF980100#", kVersion100, {8, 98, true, false, true}},
    {"five-slot model", "ABCDEF990100#", kVersion100, {5, 99, true, false, true}},
    {"unknown model", "ABCDEF970100#", kVersion100, {0, 97, std::nullopt, false, false}},
    {"model code not a number", "ABCDEFAB0100#", kVersion100, {0, 0, std::nullopt, false, false}},
    {"invalid reply of spaces", std::string(13, ' '), kVersion100, {0, 0, std::nullopt, false, false}},
    {"needs a newer program", "ABCDEF980105#", kVersion100, {8, 98, true, true, false}},
    {"five-slot needs a newer program", "ABCDEF990101#", kVersion100, {5, 99, true, true, false}},
    {"needs this very version", "ABCDEF980105#", 105, {8, 98, true, false, true}},
    {"needs an older version", "ABCDEF980099#", kVersion100, {8, 98, true, false, true}},
    {"version field with a sign", "ABCDEF98+100#", kVersion100, {8, 98, true, false, true}},
    {"version field with white space", "ABCDEF98 105#", kVersion100, {8, 98, true, true, false}},
    {"version field of letters", "ABCDEF98WXYZ#", kVersion100, {8, 98, false, false, true}},
    {"one character short", "ABCDEF980100", kVersion100, {0, std::nullopt, std::nullopt, false, false}},
    {"one character long", "ABCDEF980100##", kVersion100, {0, std::nullopt, std::nullopt, false, false}},
    {"empty", "", kVersion100, {0, std::nullopt, std::nullopt, false, false}},
};

TEST(JudgeDeviceInfo, ModelCodeGivesSlotsAndVersionFieldRefusesAnOutdatedProgram) {
    for (const JudgeCase& c : kJudgeCases) {
        SCOPED_TRACE(c.name);
        const DeviceInfoVerdict verdict = JudgeDeviceInfo(c.reply, c.softwareVersionNumber);
        EXPECT_EQ(verdict.maxFilterWheelPosition, c.expected.maxFilterWheelPosition);
        EXPECT_EQ(verdict.modelCode, c.expected.modelCode);
        EXPECT_EQ(verdict.firmwareNumberParsed, c.expected.firmwareNumberParsed);
        EXPECT_EQ(verdict.softwareOutdated, c.expected.softwareOutdated);
        EXPECT_EQ(verdict.supported, c.expected.supported);
    }
}

} // namespace
} // namespace qfw
