#pragma once

#include <string>
#include <string_view>

namespace qfw::driver {

// A text argument with its \uXXXX escapes decoded, so that any title passes through a command
// line whatever code page Wine assumes for it.
std::wstring DecodeEscapes(std::wstring_view argument);

} // namespace qfw::driver
