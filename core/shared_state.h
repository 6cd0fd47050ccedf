#pragma once

#include "language.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qfw {

// The shared state of the main program that the portable rules read and write. The UI thread
// and the timer threads use it without locks: every flag and number is read and written whole.
// The texts are written and read on one thread at a time (the caller of an exchange reads
// lastReply right after it), or set once during start-up.
struct SharedState {
    std::atomic<std::int32_t> softwareVersionNumber{0};
    std::atomic<std::int32_t> consecutiveInvalidCount{0};
    std::atomic<Language> language{Language::English};
    std::atomic<std::int32_t> deviceModelCode{0};
    std::atomic<std::int32_t> maxFilterWheelPosition{0};
    std::atomic<std::int32_t> hintResult{0};
    std::atomic<bool> restartRequested{false};
    std::atomic<bool> deviceReady{false};
    std::atomic<bool> shuttingDown{false};
    std::atomic<bool> portFound{false};
    std::atomic<bool> firmwareNumberParsed{false};
    std::atomic<bool> darkTheme{false};
    std::atomic<bool> activateRequested{false};
    std::string versionText;
    std::string lastReply;
    std::string firmwareVersionText;
};

} // namespace qfw
