#include "command_slot.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace qfw::queueclient {

SlotBytes FillSlot(std::uint8_t commandLength, std::uint8_t replyLength, std::string_view text) {
    SlotBytes slot{};
    slot[kCommandLengthAt] = commandLength;
    const std::size_t copied = std::min(text.size(), kCommandTextCapacity);
    std::copy_n(text.begin(), copied, slot.begin() + kCommandTextAt);
    slot[kReplyLengthAt] = replyLength;
    return slot;
}

std::int32_t DecodePointer(const std::uint8_t* bytes) {
    std::uint32_t value = bytes[3];
    for (int i = 2; i >= 0; --i)
        value = (value << 8) + bytes[i];
    return std::bit_cast<std::int32_t>(value);
}

void EncodePointer(std::int32_t value, std::uint8_t* bytes) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t NextPointer(std::int32_t pointer) {
    if (pointer < 0)
        throw std::out_of_range("the command pointer is negative");
    if (pointer == std::numeric_limits<std::int32_t>::max())
        throw std::out_of_range("the command pointer is at its largest value");
    return pointer + 1;
}

int SlotOf(std::int32_t pointer) {
    return static_cast<int>(pointer % kSlotCount);
}

std::string AsciiText(std::wstring_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const wchar_t c : text)
        ascii += static_cast<std::uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

std::string ReplyText(const std::uint8_t* slot, std::size_t limit) {
    const std::uint8_t* begin = slot + kReplyTextAt;
    const std::uint8_t* end = std::find(begin, begin + std::min(limit, kReplyTextCapacity), 0);
    return std::string(begin, end);
}

std::string HexBytes(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

} // namespace qfw::queueclient
