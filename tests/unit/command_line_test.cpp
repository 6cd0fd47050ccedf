#include "command_line.h"

#include <gtest/gtest.h>

namespace qfw {
namespace {

TEST(QuoteArgument, KeepsEachArgumentWhole) {
    const struct {
        std::wstring argument;
        std::wstring quoted;
    } cases[] = {
        {L"COM3", L"COM3"},
        {L"", L"\"\""},
        {L"COM3 Ethernet 1", L"\"COM3 Ethernet 1\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
        {L"x\\\\\" y", L"\"x\\\\\\\\\\\" y\""},
        {L"back\\slash", L"back\\slash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.quoted, QuoteArgument(c.argument));
}

} // namespace
} // namespace qfw
