#include "windows_version.h"

namespace qfw {
namespace {

// The dark title bar came with Windows 10 1809 (build 17763) as the undocumented attribute 19; the
// 20H1 builds from 18985 on moved it to 20, the number the SDK later named
// DWMWA_USE_IMMERSIVE_DARK_MODE.
constexpr std::uint32_t kFirstBuildWithDarkTitleBar = 17763;
constexpr std::uint32_t kFirstBuildWithDocumentedAttribute = 18985;
constexpr std::int32_t kEarlyDarkModeAttribute = 19;
constexpr std::int32_t kDarkModeAttribute = 20;

} // namespace

bool IsWindows10OrGreater(const OsVersion& running, std::uint32_t build) {
    return running.major >= 10 && running.build >= build;
}

std::optional<std::int32_t> DarkModeAttribute(const OsVersion& running) {
    if (!IsWindows10OrGreater(running, kFirstBuildWithDarkTitleBar))
        return std::nullopt;
    if (IsWindows10OrGreater(running, kFirstBuildWithDocumentedAttribute))
        return kDarkModeAttribute;
    return kEarlyDarkModeAttribute;
}

bool RequestDarkTitleBar(const OsVersion& running, bool enabled, const SetWindowAttribute& setAttribute) {
    const std::optional<std::int32_t> attribute = DarkModeAttribute(running);
    return attribute && setAttribute(*attribute, enabled ? 1 : 0);
}

} // namespace qfw
