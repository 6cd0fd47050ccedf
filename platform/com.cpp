#include "com.h"

#include <system_error>

namespace qfw::win {

void ThrowIfFailed(HRESULT result, const char* what) {
    if (FAILED(result))
        throw std::system_error(static_cast<int>(result), std::system_category(), what);
}

ComApartment::ComApartment() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (result == RPC_E_CHANGED_MODE)
        return;
    ThrowIfFailed(result, "CoInitializeEx");
    // S_FALSE too: COM was running already, and each successful call needs its CoUninitialize.
    uninitialize_ = true;
}

ComApartment::~ComApartment() {
    if (uninitialize_)
        ::CoUninitialize();
}

} // namespace qfw::win
