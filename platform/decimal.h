#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qfw {

// The one number parser of the program, in en-US conventions and independent of any locale:
// optional white space, one optional sign, decimal digits, optional white space, within 32 bits.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::wstring_view text);

// Decimal text of a number, culture-independent ("-" for a negative number).
std::string FormatDecimal(std::int64_t value);
// The same as the registry's text values take it.
std::wstring FormatDecimalWide(std::int64_t value);

} // namespace qfw
