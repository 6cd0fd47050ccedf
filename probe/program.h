#pragma once

#include <string>
#include <vector>

namespace probelix {

// The probe tool's entry: 1 when the probe succeeded, 0 in every other case.
struct Program {
    static int Main(const std::vector<std::wstring>& args) noexcept;
};

} // namespace probelix
