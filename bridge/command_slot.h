#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qfw::bridge {

// One record of the shared command queue. A producer writes all 200 bytes: the command, its
// expected reply length and zero bytes; the server then writes the reply and, last, the
// completion mark.
inline constexpr std::size_t kSlotCount = 100;
inline constexpr std::size_t kSlotSize = 200;
inline constexpr std::size_t kQueueSize = kSlotCount * kSlotSize;

inline constexpr std::size_t kCommandLengthAt = 0;
inline constexpr std::size_t kCommandTextAt = 1;
inline constexpr std::size_t kReplyLengthAt = 100;
inline constexpr std::size_t kReplyTextAt = 101;
inline constexpr std::size_t kCompletionMarkAt = 199;

// The longest command and reply that fit: the reply length byte follows a 99-character command
// directly, and a 98-character reply leaves the last byte for the mark.
inline constexpr std::size_t kMaxCommandLength = kReplyLengthAt - kCommandTextAt;
inline constexpr std::size_t kMaxReplyLength = kCompletionMarkAt - kReplyTextAt;

inline constexpr std::uint8_t kCompletionMark = 0xFF;

using SlotBytes = std::span<std::uint8_t, kSlotSize>;
using ConstSlotBytes = std::span<const std::uint8_t, kSlotSize>;
using QueueBytes = std::span<std::uint8_t, kQueueSize>;

// Slot index (0-99) of a queue; throws std::out_of_range for any other index.
SlotBytes SlotOf(QueueBytes queue, std::int32_t index);

// Producer: writes all 200 bytes (the mark 0). The command must be 7-bit ASCII of at most 99
// characters and the reply length at most 98; throws std::invalid_argument before writing
// anything otherwise.
void FillSlot(SlotBytes slot, std::string_view command, std::uint8_t replyLength);

// Server: the command text, a byte above 127 read as '?'; empty when the command length byte is
// 100 or more, which no producer that keeps to the format writes.
std::optional<std::string> ReadSlotCommand(ConstSlotBytes slot);

// Server: the expected reply length; empty when it is 99 or more, which would not leave room for
// the mark.
std::optional<std::int32_t> ReadSlotReplyLength(ConstSlotBytes slot);

// Server: the reply from byte 101, zero bytes through byte 198, then the mark at byte 199, stored
// last with release ordering so that another process that sees the mark sees the reply too.
// Throws std::length_error before writing anything for a reply of more than 98 bytes.
void WriteSlotReply(SlotBytes slot, std::string_view reply);

// Consumer side of the mark, for producers that wait for their reply (and for tests).
bool IsSlotComplete(ConstSlotBytes slot);

} // namespace qfw::bridge
