#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qfw {

// The order in which port search tries the ports: the enumeration's order, except that the first
// port whose name equals the stored one exactly (same characters, same case) is tried first. An
// empty stored name matches no port.
std::vector<std::wstring> OrderPortsForSearch(std::vector<std::wstring> ports, std::wstring_view stored);

} // namespace qfw
