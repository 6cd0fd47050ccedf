#include "pool_callback.h"

#include <utility>

namespace qfw::win {
namespace {

// The owner whose callback runs on this thread, if any.
thread_local const void* runningOwner = nullptr;

} // namespace

bool RunPoolCallback(const void* owner, const std::function<void()>& callback) noexcept {
    const void* outer = std::exchange(runningOwner, owner);
    bool completed = true;
    try {
        callback();
    } catch (...) {
        completed = false;
    }
    runningOwner = outer;
    return completed;
}

bool IsInsideCallbackOf(const void* owner) noexcept {
    return owner != nullptr && runningOwner == owner;
}

} // namespace qfw::win
