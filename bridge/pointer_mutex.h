#pragma once

#include <chrono>
#include <optional>
#include <utility>

namespace qfw::bridge {

// The one lock across processes: the named pointer mutex. A producer holds it from reading the
// pointer until its slot is written; the server only while it reads the pointer. The Win32 side
// implements it on the named mutex; a wait and its release happen on the same thread.
class PointerMutex {
  public:
    enum class WaitResult { Acquired, Abandoned, TimedOut };

    virtual ~PointerMutex() = default;
    // Waits for ownership, without a limit when timeout is empty. Abandoned means the previous owner
    // ended while holding it: the caller owns it all the same. Throws on a failure of the wait.
    virtual WaitResult Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
    // Gives up the ownership taken by a successful wait. A failure of the release is ignored.
    virtual void Release() noexcept = 0;
};

// Ownership of the pointer mutex; released when the guard ends, on every path.
class PointerLock {
  public:
    explicit PointerLock(PointerMutex& mutex) noexcept : mutex_(&mutex) {}
    PointerLock(PointerLock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    PointerLock& operator=(PointerLock&&) = delete;
    PointerLock(const PointerLock&) = delete;
    PointerLock& operator=(const PointerLock&) = delete;
    ~PointerLock() {
        if (mutex_ != nullptr)
            mutex_->Release();
    }

  private:
    PointerMutex* mutex_;
};

} // namespace qfw::bridge
