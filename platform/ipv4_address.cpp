#include "ipv4_address.h"

#include <array>
#include <cstddef>
#include <limits>

namespace qfw {
namespace {

constexpr std::size_t kMostParts = 4;

// The digit's value in `base`, or -1 for a character that is no digit of it.
int DigitValue(wchar_t c, int base) {
    int value = -1;
    if (c >= L'0' && c <= L'9')
        value = c - L'0';
    else if (c >= L'a' && c <= L'f')
        value = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
        value = c - L'A' + 10;
    return value < base ? value : -1;
}

// One part between dots, its base told by its prefix; nullopt when it has no digit, a character
// that is no digit of its base, or a value beyond 32 bits.
std::optional<std::uint32_t> ParsePart(std::wstring_view part) {
    int base = 10;
    if (part.size() >= 2 && part[0] == L'0' && (part[1] == L'x' || part[1] == L'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == L'0') {
        base = 8;
        part.remove_prefix(1);
    }
    if (part.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const wchar_t c : part) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::uint32_t> ParseIPv4Address(std::wstring_view text) {
    std::array<std::uint32_t, kMostParts> parts{};
    std::size_t count = 0;
    for (bool more = true; more;) {
        if (count == kMostParts)
            return std::nullopt;
        const std::size_t dot = text.find(L'.');
        const std::optional<std::uint32_t> part = ParsePart(text.substr(0, dot));
        if (!part)
            return std::nullopt;
        parts[count++] = *part;
        more = dot != std::wstring_view::npos;
        if (more)
            text.remove_prefix(dot + 1);
    }

    std::uint32_t address = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF)
            return std::nullopt;
        address |= parts[i] << (24 - 8 * i);
    }
    const std::size_t lastPartBits = 8 * (kMostParts - count + 1);
    const std::uint32_t last = parts[count - 1];
    if (lastPartBits < 32 && (last >> lastPartBits) != 0)
        return std::nullopt;
    return address | last;
}

} // namespace qfw
