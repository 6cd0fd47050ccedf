#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qfw {

// An IPv4 address in the platform's usual notation, the non-strict one of inet_aton and of
// RtlIpv4StringToAddressEx (here without a port): one to four parts separated by dots, each
// decimal, hexadecimal after "0x" or "0X", or octal after a leading "0". Every part but the last
// is one byte; the last fills the bytes that are left, so "127.1" and "2130706433" are both
// 127.0.0.1. No empty part, no sign, no white space, nothing after the last part.
// The result has the first byte highest (host order).
std::optional<std::uint32_t> ParseIPv4Address(std::wstring_view text);

} // namespace qfw
