/*
 * Moves the stored port to the front of the search list.
 */
#include "port_order.h"

#include <algorithm>

namespace qfw {

std::vector<std::wstring> OrderPortsForSearch(std::vector<std::wstring> ports, std::wstring_view stored) {
    if (stored.empty())
        return ports;
    const auto storedPort = std::find(ports.begin(), ports.end(), stored);
    // With COM5 stored, COM1, COM3, COM5 becomes COM5, COM1, COM3.
    if (storedPort != ports.end())
        std::rotate(ports.begin(), storedPort, storedPort + 1);
    return ports;
}

} // namespace qfw
