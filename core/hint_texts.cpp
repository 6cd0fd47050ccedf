/*
 * Picks the title and message of a hint dialog by handing both translations to InLanguage, English
 * first and Chinese second.
 */
#include "hint_texts.h"

namespace qfw {

// The narrow literals reach the dialog as UTF-8 only when the compiler's execution character set
// is UTF-8.
std::optional<HintText> SoftwareOutdatedHint(Language language) {
    return InLanguage<HintText>(
        language, {"Error Message", "Current software is outdated, please update to the latest version."},
        {"错误信息", "当前软件版本已过时，请更新至最新版。"});
}

std::optional<HintText> NoWheelFoundHint(Language language) {
    return InLanguage<HintText>(language,
                                {"Error Message", "Cannot find any supported Quorvel filter wheels!"},
                                {"错误信息", "找不到昆维滤镜轮!"});
}

std::optional<HintText> FirmwareOutdatedHint(Language language) {
    return InLanguage<HintText>(
        language,
        {"Error Message", "Supported Quorvel filter wheel detected, but the firmware is outdated. "
                          "Please update to the latest firmware first."},
        {"错误信息", "已检测到可支持的昆维(Quorvel)滤镜轮, 但是固件已过时。请先更新固件。"});
}

} // namespace qfw
