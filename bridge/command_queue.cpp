/*
 * Pairs each access to the command pointer with the right protection: a bare atomic peek, or a
 * read under the mutex. Lock hands the held mutex to the producer.
 */
#include "command_queue.h"

#include <stdexcept>

namespace qfw::bridge {

std::int32_t CommandQueue::PeekPointer() const {
    return bridge::PeekPointer(pointer_);
}

CommandQueue::LockedPointer CommandQueue::ReadPointerLocked() {
    const PointerMutex::WaitResult wait = mutex_.Wait(std::nullopt);
    if (wait == PointerMutex::WaitResult::TimedOut)
        throw std::runtime_error("wait for the command pointer mutex ended without ownership");
    const bool abandoned = wait == PointerMutex::WaitResult::Abandoned;
    // Takes over the mutex just acquired; the return value is decoded before the lock's destructor
    // runs.
    const PointerLock lock(mutex_);
    return {DecodePointer(pointer_), abandoned};
}

std::optional<PointerLock> CommandQueue::Lock(std::chrono::milliseconds timeout) {
    if (mutex_.Wait(timeout) == PointerMutex::WaitResult::TimedOut)
        return std::nullopt;
    return std::optional<PointerLock>(std::in_place, mutex_);
}

} // namespace qfw::bridge
