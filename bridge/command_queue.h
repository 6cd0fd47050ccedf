#pragma once

#include "command_pointer.h"
#include "command_slot.h"
#include "pointer_mutex.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace qfw::bridge {

// The shared command queue as the server and the producers of this process see it: the pointer
// mutex, the 4 pointer bytes and the 20000 queue bytes of the two mapped views. The views and the
// mutex belong to the caller and outlive this object.
class CommandQueue {
  public:
    // What a locked read of the pointer found.
    struct LockedPointer {
        std::int32_t value;
        bool mutexWasAbandoned;
    };

    CommandQueue(PointerMutex& mutex, PointerBytes pointer, QueueBytes queue) noexcept
        : mutex_(mutex), pointer_(pointer), queue_(queue) {}

    // Server side.
    // The pointer without the lock: tells whether anything may be pending, guarantees nothing.
    std::int32_t PeekPointer() const;
    // Waits for the mutex without a limit, reads the pointer and releases the mutex. Every slot
    // below the value read is complete. An abandoned mutex counts as acquired.
    LockedPointer ReadPointerLocked();

    // Producer side.
    // Waits at most timeout; empty on a time-out. An abandoned mutex counts as acquired: the
    // producer that left it can only have left its own slot incomplete, which the server survives.
    std::optional<PointerLock> Lock(std::chrono::milliseconds timeout);
    // Touched only while the lock is held.
    PointerBytes Pointer() const noexcept { return pointer_; }

    // Both sides: slot 0-99 (std::out_of_range for any other index).
    SlotBytes Slot(std::int32_t index) const { return SlotOf(queue_, index); }

  private:
    PointerMutex& mutex_;
    PointerBytes pointer_;
    QueueBytes queue_;
};

} // namespace qfw::bridge
