#pragma once

#include "handles.h"

#include <chrono>
#include <optional>
#include <string>

namespace qfw::win {

// Ownership of a mutex, released exactly once: by Release or by the destructor. It borrows the
// mutex handle, so it must not outlive the NamedMutex it came from.
class MutexGuard {
  public:
    MutexGuard(HANDLE mutex, bool abandoned) : mutex_(mutex), abandoned_(abandoned) {}
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    MutexGuard(MutexGuard&& other) noexcept;
    MutexGuard& operator=(MutexGuard&& other) noexcept;
    ~MutexGuard() { Release(); }

    // The owner before us ended without releasing it: what it guards may be half written.
    bool abandoned() const { return abandoned_; }
    // Releases now; a failed release is ignored, as nothing is left that could repair it.
    void Release() noexcept;

  private:
    HANDLE mutex_;
    bool abandoned_;
};

// A named kernel mutex.
class NamedMutex {
  public:
    struct CreateResult;

    // Creates the mutex, or opens it when one of that name already exists. Only a call that
    // creates it with `requestOwnership` gets its ownership. Throws std::system_error.
    static CreateResult CreateOrOpen(const std::wstring& name, bool requestOwnership);
    // Opens an existing mutex with the rights to wait on it and release it; throws
    // std::system_error (ERROR_FILE_NOT_FOUND when there is none).
    static NamedMutex Open(const std::wstring& name);

    // Waits at most `timeout` (kNoTimeLimit: for ever); nullopt on time-out. An abandoned mutex
    // counts as owned. Throws std::system_error when the wait fails.
    std::optional<MutexGuard> acquire(std::chrono::milliseconds timeout) const;
    // Releases once, for a caller that may still hold it; false when it did not.
    bool TryRelease() const noexcept;

    HANDLE get() const { return mutex_.get(); }

    static constexpr std::chrono::milliseconds kNoTimeLimit{INFINITE};

  private:
    explicit NamedMutex(HANDLE mutex) : mutex_(mutex) {}

    UniqueHandle mutex_;
};

struct NamedMutex::CreateResult {
    NamedMutex mutex;
    // False when an existing mutex was opened.
    bool created;
    // The initial ownership, when this call created the mutex with ownership asked for.
    // Declared after the mutex, so that it is released before the handle is closed.
    std::optional<MutexGuard> ownership;
};

} // namespace qfw::win
