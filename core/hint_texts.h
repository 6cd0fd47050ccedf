#pragma once

#include "language.h"

#include <optional>
#include <string>

namespace qfw {

// Title and message of a hint dialog, UTF-8.
struct HintText {
    std::string title;
    std::string message;
};

// The hints of the server core in the user's language. A language value that names none has no
// text, and the caller then shows no hint at all.
std::optional<HintText> SoftwareOutdatedHint(Language language);
std::optional<HintText> NoWheelFoundHint(Language language);
std::optional<HintText> FirmwareOutdatedHint(Language language);

} // namespace qfw
