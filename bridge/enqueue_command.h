#pragma once

#include "command_queue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qfw::bridge {

// How long a producer of this process waits for the pointer mutex before it drops its command.
inline constexpr std::chrono::milliseconds kEnqueueWait{500};

enum class EnqueueResult {
    Enqueued,
    // The mutex stayed busy for the whole wait: nothing written, nothing logged.
    Dropped,
    // Outside the limits of the queue: nothing written, one "ERROR: " line logged.
    Refused,
};

using LogSink = std::function<void(const std::string&)>;

// Appends one command to the queue as every producer must: under the pointer mutex, advance the
// pointer, then fill all 200 bytes of the slot it selected. Does not wait for the reply.
// A command of more than 99 characters or with a byte outside 7-bit ASCII, a reply length outside
// 0-98 and a pointer below 0 or at its maximum are refused before anything is written: such a
// command would run past its slot or be sent to the wheel mangled.
EnqueueResult EnqueueCommand(CommandQueue& queue, std::string_view command, std::int32_t replyLength,
                             const LogSink& log);

} // namespace qfw::bridge
