#include "language.h"

#include "decimal.h"

namespace qfw {

std::int32_t LanguageFromSetting(std::wstring_view text) {
    constexpr std::int32_t kEnglish = 0;
    constexpr std::int32_t kSimplifiedChinese = 1;
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (value == kSimplifiedChinese)
        return kSimplifiedChinese;
    return kEnglish;
}

} // namespace qfw
