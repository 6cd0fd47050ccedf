#pragma once

#include <string>
#include <vector>

namespace qfw::win {

// The serial port names the system lists (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), in the order
// the registry gives them, unsorted; none when the key is missing.
std::vector<std::wstring> SerialPortNames();

} // namespace qfw::win
