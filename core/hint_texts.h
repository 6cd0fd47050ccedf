#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qfw {

// Title and message of a hint dialog, UTF-8.
struct HintText {
    std::string title;
    std::string message;
};

// The hints of the server core in the user's language (0 English, 1 Simplified Chinese). Any other
// language index has no text, and the caller then shows no hint at all.
std::optional<HintText> SoftwareOutdatedHint(std::int32_t language);
std::optional<HintText> NoWheelFoundHint(std::int32_t language);
std::optional<HintText> FirmwareOutdatedHint(std::int32_t language);

} // namespace qfw
