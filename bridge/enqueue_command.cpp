#include "enqueue_command.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qfw::bridge {
namespace {

bool IsAscii(char c) {
    return static_cast<unsigned char>(c) <= 0x7F;
}

std::optional<std::string> CommandBreach(std::string_view command, std::int32_t replyLength) {
    if (command.size() > kMaxCommandLength)
        return "command longer than 99 characters";
    if (!std::all_of(command.begin(), command.end(), IsAscii))
        return "command not 7-bit ASCII";
    if (replyLength < 0 || replyLength > static_cast<std::int32_t>(kMaxReplyLength))
        return "expected reply length outside 0-98";
    return std::nullopt;
}

std::optional<std::string> PointerBreach(std::int32_t pointer) {
    if (pointer < 0)
        return "command pointer negative";
    if (pointer == std::numeric_limits<std::int32_t>::max())
        return "command pointer at its maximum";
    return std::nullopt;
}

// Under the lock: the pointer is advanced before the slot is filled, so the lock covers both and no
// reader of the pointer sees the new value before the slot is complete.
std::optional<std::string> AdvanceAndFill(CommandQueue& queue, std::string_view command,
                                          std::uint8_t replyLength) {
    const std::int32_t pointer = DecodePointer(queue.Pointer());
    if (auto breach = PointerBreach(pointer))
        return breach;
    StorePointer(pointer + 1, queue.Pointer());
    FillSlot(queue.Slot(SlotIndexOf(pointer)), command, replyLength);
    return std::nullopt;
}

EnqueueResult Refuse(const LogSink& log, const std::string& breach) {
    log("ERROR: Command not enqueued: " + breach);
    return EnqueueResult::Refused;
}

} // namespace

EnqueueResult EnqueueCommand(CommandQueue& queue, std::string_view command, std::int32_t replyLength,
                             const LogSink& log) {
    if (const auto breach = CommandBreach(command, replyLength))
        return Refuse(log, *breach);
    std::optional<std::string> breach;
    {
        const std::optional<PointerLock> lock = queue.Lock(kEnqueueWait);
        if (!lock)
            return EnqueueResult::Dropped;
        breach = AdvanceAndFill(queue, command, static_cast<std::uint8_t>(replyLength));
    }
    if (breach)
        return Refuse(log, *breach);
    return EnqueueResult::Enqueued;
}

} // namespace qfw::bridge
