#pragma once

#include <cstdint>
#include <string_view>

namespace qfw {

// The language index of the "Language" setting: 0 English, 1 Simplified Chinese. A value that
// does not parse, or names no language we have, falls back to English.
std::int32_t LanguageFromSetting(std::wstring_view text);

} // namespace qfw
