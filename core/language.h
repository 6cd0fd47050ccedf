#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qfw {

// The user interface language: the index of the "Language" setting and of both language lists.
// Every user-visible text exists in each of them.
enum class Language : std::int32_t { English = 0, SimplifiedChinese = 1 };

// The language of the "Language" setting. A value that does not parse, or names no language we
// have, falls back to English.
Language LanguageFromSetting(std::wstring_view text);

// The language of entry `index` of a language list; nullopt for an index that names none.
std::optional<Language> LanguageFromIndex(std::int32_t index);

constexpr std::int32_t IndexOf(Language language) {
    return static_cast<std::int32_t>(language);
}

// The text of `language`; nullopt for a value that names no language, which shows no text.
template <typename Text> std::optional<Text> InLanguage(Language language, Text english, Text chinese) {
    switch (language) {
    case Language::English:
        return english;
    case Language::SimplifiedChinese:
        return chinese;
    }
    return std::nullopt;
}

} // namespace qfw
