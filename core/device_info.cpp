#include "device_info.h"

#include "decimal.h"

namespace qfw {
namespace {

constexpr std::size_t kReplyLength = 13;
constexpr std::size_t kModelCodeOffset = 6;
constexpr std::size_t kModelCodeLength = 2;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kVersionLength = 4;

constexpr std::int32_t kEightSlotModel = 98;
constexpr std::int32_t kFiveSlotModel = 99;

std::int32_t SlotsOfModel(std::int32_t modelCode) {
    switch (modelCode) {
    case kEightSlotModel:
        return 8;
    case kFiveSlotModel:
        return 5;
    default:
        return 0;
    }
}

} // namespace

DeviceInfoVerdict JudgeDeviceInfo(std::string_view reply, std::int32_t softwareVersionNumber) {
    DeviceInfoVerdict verdict{0, std::nullopt, std::nullopt, false, false};
    if (reply.size() != kReplyLength)
        return verdict;

    verdict.modelCode = ParseInt32(reply.substr(kModelCodeOffset, kModelCodeLength)).value_or(0);
    verdict.maxFilterWheelPosition = SlotsOfModel(*verdict.modelCode);
    if (verdict.maxFilterWheelPosition == 0)
        return verdict;

    // A version field that is not a number cannot tell us we are too old, so the wheel is trusted.
    const std::optional<std::int32_t> lowestSupportingVersion =
        ParseInt32(reply.substr(kVersionOffset, kVersionLength));
    verdict.firmwareNumberParsed = lowestSupportingVersion.has_value();
    verdict.softwareOutdated = lowestSupportingVersion && softwareVersionNumber < *lowestSupportingVersion;
    verdict.supported = !verdict.softwareOutdated;
    return verdict;
}

} // namespace qfw
