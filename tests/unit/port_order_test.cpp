/*
 * Checks the order in which ports are tried: the stored port moves to the front and the others
 * keep their enumeration order. A stored name that matches no port exactly, by case and full
 * length, leaves the list as it was.
 */
#include "port_order.h"

#include <gtest/gtest.h>

namespace qfw {
namespace {

using Ports = std::vector<std::wstring>;

struct OrderCase {
    const char* name;
    Ports ports;
    std::wstring stored;
    Ports expected;
};

// The match is moved, not copied, so the list keeps its length: with COM3 listed twice, the first
// goes to the front and the second stays last. An empty stored name moves nothing, even if an
// empty name was enumerated.
TEST(OrderPortsForSearch, TriesTheStoredPortFirstAndKeepsTheEnumerationOrderOtherwise) {
    const Ports fourPorts{L"COM1", L"COM2", L"COM3", L"COM4"};
    const OrderCase cases[] = {
        {"stored in the middle", fourPorts, L"COM3", {L"COM3", L"COM1", L"COM2", L"COM4"}},
        {"stored last", fourPorts, L"COM4", {L"COM4", L"COM1", L"COM2", L"COM3"}},
        {"stored already first", fourPorts, L"COM1", fourPorts},
        {"case differs", fourPorts, L"com3", fourPorts},
        {"prefix of a name", fourPorts, L"COM", fourPorts},
        {"not enumerated", fourPorts, L"COM9", fourPorts},
        {"nothing stored", fourPorts, L"", fourPorts},
        {"empty name enumerated, nothing stored", {L"COM1", L""}, L"", {L"COM1", L""}},
        {"only the first duplicate moves",
         {L"COM1", L"COM3", L"COM2", L"COM3"},
         L"COM3",
         {L"COM3", L"COM1", L"COM2", L"COM3"}},
        {"unsorted enumeration kept", {L"COM7", L"COM2", L"COM5"}, L"COM5", {L"COM5", L"COM7", L"COM2"}},
        {"no ports", {}, L"COM3", {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrderPortsForSearch(c.ports, c.stored), c.expected);
    }
}

} // namespace
} // namespace qfw
