#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qfw::bridge {

// The command pointer: the number of commands enqueued since the server last reset it, stored as a
// signed 32-bit little-endian integer in the 4-byte pointer mapping.
inline constexpr std::size_t kPointerSize = 4;
using PointerBytes = std::span<std::uint8_t, kPointerSize>;
using ConstPointerBytes = std::span<const std::uint8_t, kPointerSize>;

// Two's complement reading of the four bytes: a top byte of 0x80 or more gives a negative value.
std::int32_t DecodePointer(ConstPointerBytes bytes);
void EncodePointer(std::int32_t value, PointerBytes bytes);

// The slot a pointer value selects: the remainder by 100 with the sign of the pointer. Only
// pointers of 0 or more select a slot that exists.
std::int32_t SlotIndexOf(std::int32_t pointer);

// Reads the pointer without the lock, as one aligned 4-byte acquire load, so a value torn by a
// producer's write is never seen. The bytes must be 4-byte aligned (a mapped view always is);
// throws std::invalid_argument otherwise.
std::int32_t PeekPointer(ConstPointerBytes bytes);

// Writes the pointer as one aligned 4-byte release store, in the same little-endian bytes as
// EncodePointer, so that the unlocked peek of the command thread never races a plain byte write.
// The bytes must be 4-byte aligned; throws std::invalid_argument otherwise, and writes nothing.
void StorePointer(std::int32_t value, PointerBytes bytes);

} // namespace qfw::bridge
