#include "ipv4_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qfw {
namespace {

TEST(ParseIPv4Address, TakesTheShortNumericAndPrefixedForms) {
    const struct {
        std::wstring text;
        std::uint32_t address;
    } cases[] = {
        {L"127.0.0.1", 0x7F000001},
        {L"127.1", 0x7F000001},             // a.b: b fills the last 24 bits
        {L"127.0.1", 0x7F000001},           // a.b.c: c fills the last 16 bits
        {L"2130706433", 0x7F000001},        // one 32-bit number
        {L"0x7f.0.0.1", 0x7F000001},        // hexadecimal part
        {L"0X7F.0x0.0x00.0x1", 0x7F000001}, // either case of x, digits and prefix
        {L"0177.0.0.1", 0x7F000001},        // octal part
        {L"0x7F000001", 0x7F000001},
        {L"017700000001", 0x7F000001},
        {L"010.0x10.10.0", 0x08100A00}, // three bases in one address
        {L"0xaBcD", 0x0000ABCD},
        {L"1.2.65535", 0x0102FFFF},
        {L"1.16777215", 0x01FFFFFF},
        {L"255.255.255.255", 0xFFFFFFFF},
        {L"4294967295", 0xFFFFFFFF},
        {L"0xFFFFFFFF", 0xFFFFFFFF},
        {L"037777777777", 0xFFFFFFFF},
        {L"0", 0},
        {L"00", 0},
        {L"0.0.0.0", 0},
        {L"0000000000000000000000000001", 1}, // leading zeros never overflow
        {L"0x000000000000000000000000ff", 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIPv4Address(c.text), std::optional<std::uint32_t>(c.address)) << c.text;
}

TEST(ParseIPv4Address, RefusesEverythingElse) {
    const std::wstring cases[] = {
        L"",
        L"1.2.3.4.5", // five parts
        L"256.1.1.1", // a leading part is one byte
        L"1.256.1",
        L"1.2.3.256",  // in four parts the last is one byte too
        L"1.2.65536",  // beyond the 16 bits that are left
        L"1.16777216", // beyond the 24 bits that are left
        L"4294967296", // beyond 32 bits
        L"0x100000000",
        L"040000000000",
        L"99999999999999999999",
        L"1..2", // empty parts
        L".1",
        L"1.",
        L"1.2.3.4.",
        L".",
        L"0x", // a prefix without digits
        L"0x.1",
        L"08", // not an octal digit
        L"09.1.1.1",
        L"0x1g", // not a hexadecimal digit
        L"1a",
        L"-1", // no sign
        L"+1",
        L"1.-2",
        L" 1.2.3.4", // no white space
        L"1.2.3.4 ",
        L"1. 2",
        L"1.2.3.4:80", // no port
        L"::1",        // IPv6
        L"::ffff:127.0.0.1",
        L"abc",
        L"1,2,3,4",
        L"\uFF11.2.3.4", // a digit, but not an ASCII one
    };
    for (const std::wstring& text : cases)
        EXPECT_EQ(ParseIPv4Address(text), std::nullopt) << text;
}

} // namespace
} // namespace qfw
