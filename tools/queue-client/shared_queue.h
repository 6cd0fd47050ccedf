#pragma once

#include "command_slot.h"
#include "handles.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace qfw::queueclient {

// How the tool ends; the code tells the caller which of these happened.
enum class ExitCode : int { Success = 0, Usage = 1, TimedOut = 2, QueueMissing = 3, CheckFailed = 4 };

struct Failure : std::runtime_error {
    Failure(ExitCode code, const std::string& what) : std::runtime_error(what), code(code) {}
    ExitCode code;
};

struct ViewPolicy {
    using Type = void*;
    static void* Invalid() { return nullptr; }
    static void Close(void* view) { ::UnmapViewOfFile(view); }
};
using UniqueView = win::UniqueAny<ViewPolicy>;

// Ownership of the pointer mutex, released when it goes.
class MutexOwnership {
  public:
    explicit MutexOwnership(HANDLE mutex) : mutex_(mutex) {}
    MutexOwnership(const MutexOwnership&) = delete;
    MutexOwnership& operator=(const MutexOwnership&) = delete;
    ~MutexOwnership() { ::ReleaseMutex(mutex_); }

  private:
    HANDLE mutex_;
};

// A command that is in its slot: where it went, and when its producer let go of the mutex.
struct Ticket {
    std::int32_t pointer;
    int slot;
    double releasedAtMs;
};

// The queue's three shared objects, opened by name as any producer opens them.
class SharedQueue {
  public:
    // Throws Failure(QueueMissing) when an object is missing or cannot be mapped.
    static SharedQueue Open();

    // Waits up to `timeoutMs` for the mutex; an abandoned mutex is owned all the same. Throws
    // Failure(TimedOut) when the wait runs out.
    [[nodiscard]] MutexOwnership Acquire(DWORD timeoutMs) const;

    // The whole producer step under the mutex: read the pointer, write its successor, fill the
    // pointer's slot, release. Throws Failure(CheckFailed) for a pointer that names no slot.
    Ticket Enqueue(const SlotBytes& slot, DWORD timeoutMs) const;

    std::int32_t ReadPointer(DWORD timeoutMs) const;

    // An acquire load of the slot's completion mark, so that the reply read after it is whole.
    std::uint8_t Mark(int slot) const;
    const std::uint8_t* Slot(int slot) const;

  private:
    SharedQueue() = default;
    std::uint8_t* PointerBytes() const { return static_cast<std::uint8_t*>(pointerView_.get()); }
    std::uint8_t* SlotBytesAt(int slot) const {
        return static_cast<std::uint8_t*>(queueView_.get()) + static_cast<std::size_t>(slot) * kSlotSize;
    }

    win::UniqueHandle mutex_;
    win::UniqueHandle pointerMapping_;
    win::UniqueHandle queueMapping_;
    UniqueView pointerView_;
    UniqueView queueView_;
};

// Milliseconds of the high-resolution performance counter.
double NowMs();

// Waits between two reads of a completion mark: with 0 microseconds it spins, giving the core to
// any ready thread (the server's included) between reads; otherwise it sleeps that long on a
// waitable timer.
class MarkPause {
  public:
    explicit MarkPause(int pollMicroseconds);
    void operator()() const;

  private:
    int pollMicroseconds_;
    win::UniqueHandle timer_;
};

} // namespace qfw::queueclient
