#include "serial_ports.h"

#include "registry_key.h"

namespace qfw::win {

std::vector<std::wstring> SerialPortNames() {
    const auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", KEY_READ);
    if (!key)
        return {};
    return key->StringValues();
}

} // namespace qfw::win
