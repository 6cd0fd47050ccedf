#include "decimal.h"

#include <limits>

namespace qfw {
namespace {

constexpr bool IsWhiteSpace(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r');
}

template <typename Char> std::optional<std::int32_t> ParseInt32Of(std::basic_string_view<Char> text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsWhiteSpace(static_cast<char32_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == Char('+') || text[i] == Char('-'))) {
        negative = text[i] == Char('-');
        ++i;
    }
    const std::size_t firstDigit = i;
    std::int64_t magnitude = 0;
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (i < n && text[i] >= Char('0') && text[i] <= Char('9')) {
        magnitude = magnitude * 10 + (text[i] - Char('0'));
        if (magnitude > limit)
            return std::nullopt;
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    while (i < n && IsWhiteSpace(static_cast<char32_t>(text[i])))
        ++i;
    if (i != n)
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    return ParseInt32Of(text);
}
std::optional<std::int32_t> ParseInt32(std::wstring_view text) {
    return ParseInt32Of(text);
}

std::string FormatDecimal(std::int64_t value) {
    return std::to_string(value);
}

std::wstring FormatDecimalWide(std::int64_t value) {
    return std::to_wstring(value);
}

} // namespace qfw
