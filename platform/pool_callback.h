#pragma once

#include <functional>

namespace qfw::win {

// Runs `callback` as the thread-pool callback of `owner`: nothing escapes it, and while it runs
// IsInsideCallbackOf(owner) is true on this thread. Returns false when the callback threw.
bool RunPoolCallback(const void* owner, const std::function<void()>& callback) noexcept;

// True on the thread that runs a callback of `owner`, so that closing from there can skip the
// wait for callbacks that would wait for itself.
bool IsInsideCallbackOf(const void* owner) noexcept;

} // namespace qfw::win
