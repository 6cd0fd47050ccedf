#pragma once

#include <string>
#include <vector>

namespace probelix {

enum class ProbeKind { None, Serial, Ethernet };

// The first argument is compared whole and case-sensitively; the count must match exactly.
inline ProbeKind ClassifyArguments(const std::vector<std::wstring>& args) {
    if (args.size() == 2 && args[0] == L"Serial")
        return ProbeKind::Serial;
    if (args.size() == 3 && args[0] == L"Ethernet")
        return ProbeKind::Ethernet;
    return ProbeKind::None;
}

} // namespace probelix
