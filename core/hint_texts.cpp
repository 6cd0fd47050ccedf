#include "hint_texts.h"

namespace qfw {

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

} // namespace qfw
