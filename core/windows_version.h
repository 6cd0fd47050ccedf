#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace qfw {

// The version that the running system reports.
struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

// Major version at least 10 and build at least the given one. The two are tested apart, so a newer
// major version with a smaller build number does not pass.
bool IsWindows10OrGreater(const OsVersion& running, std::uint32_t build);

// The window attribute that turns the dark title bar on or off on this system, or nothing when the
// system has none and the window manager must not be asked.
std::optional<std::int32_t> DarkModeAttribute(const OsVersion& running);

// The window manager's call that sets one window attribute to a 32-bit value; true on success.
using SetWindowAttribute = std::function<bool(std::int32_t attribute, std::int32_t value)>;

// Asks for the dark title bar (value 1) or the light one (value 0) through `setAttribute`, on the
// systems that have the attribute; elsewhere nothing is asked and the answer is false.
bool RequestDarkTitleBar(const OsVersion& running, bool enabled, const SetWindowAttribute& setAttribute);

} // namespace qfw
