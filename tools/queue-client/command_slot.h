#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qfw::queueclient {

// The layout of the shared command queue as every producer sees it.
inline constexpr int kSlotCount = 100;
inline constexpr std::size_t kSlotSize = 200;
inline constexpr std::size_t kQueueSize = kSlotCount * kSlotSize;
inline constexpr std::size_t kPointerSize = 4;

inline constexpr std::size_t kCommandLengthAt = 0;
inline constexpr std::size_t kCommandTextAt = 1;
inline constexpr std::size_t kCommandTextCapacity = 99;
inline constexpr std::size_t kReplyLengthAt = 100;
inline constexpr std::size_t kReplyTextAt = 101;
inline constexpr std::size_t kReplyTextCapacity = 98;
inline constexpr std::size_t kCompletionMarkAt = 199;
inline constexpr std::uint8_t kCompletionMarkDone = 0xFF;

inline constexpr int kMaxCommandLength = 99;
inline constexpr int kMaxReplyLength = 98;

using SlotBytes = std::array<std::uint8_t, kSlotSize>;

// All 200 bytes of a slot as its producer writes them: the two length bytes as given, the text
// cut to the text field, every other byte zero (so the completion mark is 0).
SlotBytes FillSlot(std::uint8_t commandLength, std::uint8_t replyLength, std::string_view text);

// The pointer is a signed 32-bit little-endian number.
std::int32_t DecodePointer(const std::uint8_t* bytes);
void EncodePointer(std::int32_t value, std::uint8_t* bytes);

// The pointer a producer writes after reading `pointer`; throws std::out_of_range for a negative
// pointer (it names no slot) and for the largest value (its successor does not exist).
std::int32_t NextPointer(std::int32_t pointer);
int SlotOf(std::int32_t pointer);

// A command as the queue stores it: one ASCII byte per character, '?' for any other character.
std::string AsciiText(std::wstring_view text);

// The reply of a completed slot: the bytes from the reply field's start up to the first zero
// byte, at most `limit` of them.
std::string ReplyText(const std::uint8_t* slot, std::size_t limit);

// Bytes as two lower-case hex digits each, for a field whose every byte counts.
std::string HexBytes(std::string_view bytes);

} // namespace qfw::queueclient
