#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qfw {

// What a reply to ":DeviceInfo#" says about the wheel that sent it.
struct DeviceInfoVerdict {
    // Filter slots of the model: 8 or 5, or 0 when the model is not known.
    std::int32_t maxFilterWheelPosition;
    // Only for a reply of the identification's full length: the parsed model code, 0 when it did not parse.
    std::optional<std::int32_t> modelCode;
    // Only for a known model: whether its version field parsed as a number.
    std::optional<bool> firmwareNumberParsed;
    // A known model whose version field asks for a newer program than this one.
    bool softwareOutdated;
    // The wheel may be used: a known model that does not need a newer program.
    bool supported;
};

// Judges a reply to ":DeviceInfo#": six free characters, the two-digit model code, the four-digit
// lowest program version that supports the wheel, and "#". softwareVersionNumber is this program's
// number, major * 100 + minor * 10 + build.
DeviceInfoVerdict JudgeDeviceInfo(std::string_view reply, std::int32_t softwareVersionNumber);

} // namespace qfw
