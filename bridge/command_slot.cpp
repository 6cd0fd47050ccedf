/*
 * Lays out, fills and reads the fixed-size records of the shared queue. A producer fills a slot,
 * the server reads the command and reply length and writes the reply, and the completion mark then
 * tells the producer that the reply can be read. Lengths are checked before text is touched, so no
 * text runs into the field after it.
 */
#include "command_slot.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace qfw::bridge {
namespace {

bool IsAscii(char c) {
    // Without the cast, a signed char above 127 would be negative and pass the test.
    return static_cast<unsigned char>(c) <= 0x7F;
}

char AsciiOrQuestionMark(std::uint8_t byte) {
    return byte <= 0x7F ? static_cast<char>(byte) : '?';
}

std::atomic_ref<std::uint8_t> MarkOf(SlotBytes slot) {
    return std::atomic_ref<std::uint8_t>(slot[kCompletionMarkAt]);
}

} // namespace

SlotBytes SlotOf(QueueBytes queue, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kSlotCount)
        throw std::out_of_range("command slot index outside 0-99");
    // Slot 3 covers bytes 600 to 799 of the queue.
    return queue.subspan(static_cast<std::size_t>(index) * kSlotSize).first<kSlotSize>();
}

void FillSlot(SlotBytes slot, std::string_view command, std::uint8_t replyLength) {
    if (command.size() > kMaxCommandLength || !std::all_of(command.begin(), command.end(), IsAscii))
        throw std::invalid_argument("command is not 7-bit ASCII of at most 99 characters");
    if (replyLength > kMaxReplyLength)
        throw std::invalid_argument("expected reply length above 98");
    // Slots are reused after 100 commands, so this also clears the previous reply and its mark.
    std::fill(slot.begin(), slot.end(), std::uint8_t{0});
    slot[kCommandLengthAt] = static_cast<std::uint8_t>(command.size());
    std::copy(command.begin(), command.end(), slot.begin() + kCommandTextAt);
    slot[kReplyLengthAt] = replyLength;
}

std::optional<std::string> ReadSlotCommand(ConstSlotBytes slot) {
    const std::size_t length = slot[kCommandLengthAt];
    if (length > kMaxCommandLength)
        return std::nullopt;
    // At the longest, 99, the text ends at byte 99, just before the reply length.
    const auto text = slot.subspan(kCommandTextAt, length);
    std::string command(length, '\0');
    std::transform(text.begin(), text.end(), command.begin(), AsciiOrQuestionMark);
    return command;
}

std::optional<std::int32_t> ReadSlotReplyLength(ConstSlotBytes slot) {
    const std::uint8_t length = slot[kReplyLengthAt];
    if (length > kMaxReplyLength)
        return std::nullopt;
    return length;
}

void WriteSlotReply(SlotBytes slot, std::string_view reply) {
    if (reply.size() > kMaxReplyLength)
        throw std::length_error("reply longer than a command slot holds");
    const auto text = slot.subspan(kReplyTextAt, kMaxReplyLength);
    const auto rest = std::copy(reply.begin(), reply.end(), text.begin());
    // A 3-byte reply fills bytes 101 to 103; zeros over 104 to 198 remove anything older.
    std::fill(rest, text.end(), std::uint8_t{0});
    MarkOf(slot).store(kCompletionMark, std::memory_order_release);
}

bool IsSlotComplete(ConstSlotBytes slot) {
    // atomic_ref needs a mutable object, but the load writes nothing; its acquire pairs with the
    // release store in WriteSlotReply.
    auto& mark = const_cast<std::uint8_t&>(slot[kCompletionMarkAt]);
    return std::atomic_ref<std::uint8_t>(mark).load(std::memory_order_acquire) == kCompletionMark;
}

} // namespace qfw::bridge
