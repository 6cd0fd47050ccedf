#include "hint_texts.h"

namespace qfw {
namespace {

constexpr std::int32_t kEnglish = 0;
constexpr std::int32_t kSimplifiedChinese = 1;

std::optional<HintText> InLanguage(std::int32_t language, HintText english, HintText chinese) {
    if (language == kEnglish)
        return english;
    if (language == kSimplifiedChinese)
        return chinese;
    return std::nullopt;
}

} // namespace

std::optional<HintText> SoftwareOutdatedHint(std::int32_t language) {
    return InLanguage(language,
                      {"Error Message", "Current software is outdated, please update to the latest version."},
                      {"错误信息", "当前软件版本已过时，请更新至最新版。"});
}

std::optional<HintText> NoWheelFoundHint(std::int32_t language) {
    return InLanguage(language, {"Error Message", "Cannot find any supported Quorvel filter wheels!"},
                      {"错误信息", "找不到昆维滤镜轮!"});
}

std::optional<HintText> FirmwareOutdatedHint(std::int32_t language) {
    return InLanguage(language,
                      {"Error Message",
                       "Supported Quorvel filter wheel detected, but the firmware is outdated. "
                       "Please update to the latest firmware first."},
                      {"错误信息", "已检测到可支持的昆维(Quorvel)滤镜轮, 但是固件已过时。请先更新固件。"});
}

} // namespace qfw
