#include "handles.h"

#include <system_error>

namespace qfw::win {

void ThrowWin32Error(DWORD code, const char* what) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

void ThrowLastError(const char* what) {
    ThrowWin32Error(::GetLastError(), what);
}

} // namespace qfw::win
