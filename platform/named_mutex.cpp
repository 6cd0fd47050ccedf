#include "named_mutex.h"

#include <algorithm>
#include <utility>

namespace qfw::win {

MutexGuard::MutexGuard(MutexGuard&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)), abandoned_(other.abandoned_) {}

MutexGuard& MutexGuard::operator=(MutexGuard&& other) noexcept {
    if (this != &other) {
        Release();
        mutex_ = std::exchange(other.mutex_, nullptr);
        abandoned_ = other.abandoned_;
    }
    return *this;
}

void MutexGuard::Release() noexcept {
    if (HANDLE mutex = std::exchange(mutex_, nullptr))
        ::ReleaseMutex(mutex);
}

NamedMutex::CreateResult NamedMutex::CreateOrOpen(const std::wstring& name, bool requestOwnership) {
    HANDLE handle = ::CreateMutexW(nullptr, requestOwnership ? TRUE : FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (handle == nullptr)
        ThrowWin32Error(error, "CreateMutex");
    CreateResult result{NamedMutex(handle), error != ERROR_ALREADY_EXISTS, std::nullopt};
    if (result.created && requestOwnership)
        result.ownership.emplace(result.mutex.get(), false);
    return result;
}

NamedMutex NamedMutex::Open(const std::wstring& name) {
    HANDLE handle = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (handle == nullptr)
        ThrowLastError("OpenMutex");
    return NamedMutex(handle);
}

std::optional<MutexGuard> NamedMutex::acquire(std::chrono::milliseconds timeout) const {
    const auto waitMs =
        static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE));
    switch (::WaitForSingleObject(mutex_.get(), waitMs)) {
    case WAIT_OBJECT_0:
        return MutexGuard(mutex_.get(), false);
    case WAIT_ABANDONED:
        return MutexGuard(mutex_.get(), true);
    case WAIT_TIMEOUT:
        return std::nullopt;
    default:
        ThrowLastError("WaitForSingleObject");
    }
}

bool NamedMutex::TryRelease() const noexcept {
    return mutex_ && ::ReleaseMutex(mutex_.get()) != FALSE;
}

} // namespace qfw::win
