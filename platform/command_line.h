#pragma once

#include <string>

namespace qfw {

// Quotes one argument so that CommandLineToArgvW (and the C runtime) give it back whole and
// unchanged; an argument that needs no quotes is returned as it is.
std::wstring QuoteArgument(const std::wstring& argument);

} // namespace qfw
