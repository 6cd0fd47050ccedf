/*
 * Maps setting text and list indexes to a Language; parsed text takes the same path as an index.
 */
#include "language.h"

#include "decimal.h"

namespace qfw {

Language LanguageFromSetting(std::wstring_view text) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    // Text that does not parse and a number such as 2 both end in English.
    return value ? LanguageFromIndex(*value).value_or(Language::English) : Language::English;
}

std::optional<Language> LanguageFromIndex(std::int32_t index) {
    switch (index) {
    case IndexOf(Language::English):
        return Language::English;
    case IndexOf(Language::SimplifiedChinese):
        return Language::SimplifiedChinese;
    default:
        return std::nullopt;
    }
}

} // namespace qfw
