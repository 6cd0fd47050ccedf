/*
 * Converts the shared command pointer between its four little-endian bytes and an integer, and
 * maps its value to a slot. The unlocked load and the store move all four bytes as one atomic
 * word, then leave the byte order to the plain decoder and encoder.
 */
#include "command_pointer.h"

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace qfw::bridge {

std::int32_t DecodePointer(ConstPointerBytes bytes) {
    std::uint32_t value = 0;
    // Runs from the highest byte down: 2C 01 00 00 gives 0x12C, which is 300.
    for (std::size_t i = kPointerSize; i-- > 0;)
        value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

void EncodePointer(std::int32_t value, PointerBytes bytes) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < kPointerSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t SlotIndexOf(std::int32_t pointer) {
    // 1234 selects slot 34, while -1 stays -1 and selects none.
    return pointer % 100;
}

namespace {

std::atomic_ref<std::int32_t> PointerWord(std::uint8_t* bytes) {
    // atomic_ref requires this alignment; a misaligned word would be undefined behaviour.
    if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::int32_t) != 0)
        throw std::invalid_argument("command pointer not aligned to 4 bytes");
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(bytes));
}

} // namespace

std::int32_t PeekPointer(ConstPointerBytes bytes) {
    // atomic_ref needs a mutable object; the load does not write.
    const std::int32_t native =
        PointerWord(const_cast<std::uint8_t*>(bytes.data())).load(std::memory_order_acquire);
    // Copying the word back to bytes keeps the decoding independent of the host's byte order.
    std::array<std::uint8_t, kPointerSize> loaded{};
    std::memcpy(loaded.data(), &native, kPointerSize);
    return DecodePointer(loaded);
}

void StorePointer(std::int32_t value, PointerBytes bytes) {
    const std::atomic_ref<std::int32_t> word = PointerWord(bytes.data());
    std::array<std::uint8_t, kPointerSize> encoded{};
    EncodePointer(value, encoded);
    std::int32_t native = 0;
    std::memcpy(&native, encoded.data(), kPointerSize);
    word.store(native, std::memory_order_release);
}

} // namespace qfw::bridge
