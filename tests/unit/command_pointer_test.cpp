#include "command_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace qfw::bridge {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

struct PointerCase {
    Bytes bytes;
    std::int32_t value;
};

TEST(CommandPointer, DecodesAndEncodesLittleEndianTwosComplement) {
    const PointerCase cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x05, 0x01, 0x00, 0x00}, 261},
        {{0x06, 0x01, 0x00, 0x00}, 262},
        {{0xFF, 0xFF, 0xFF, 0x7F}, std::numeric_limits<std::int32_t>::max()},
        {{0x00, 0x00, 0x00, 0x80}, std::numeric_limits<std::int32_t>::min()},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x00, 0x00, 0x00, 0x81}, -2130706432},
    };
    for (const PointerCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DecodePointer(c.bytes), c.value);
        Bytes encoded{0xEE, 0xEE, 0xEE, 0xEE};
        EncodePointer(c.value, encoded);
        EXPECT_EQ(encoded, c.bytes);
    }
}

TEST(CommandPointer, SelectsTheSlotByItsRemainderWithTheSignOfThePointer) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {1, 1}, {99, 99}, {100, 0}, {199, 99}, {261, 61}, {2147483646, 46}, {-1, -1}, {-261, -61},
    };
    for (const auto& [pointer, slot] : cases) {
        SCOPED_TRACE(pointer);
        EXPECT_EQ(SlotIndexOf(pointer), slot);
    }
}

TEST(CommandPointer, PeekReadsTheSameValueAsTheLockedDecode) {
    alignas(4) std::array<std::uint8_t, 8> bytes{0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(PeekPointer(std::span<const std::uint8_t, 4>(bytes.data(), 4)), 261);
    EXPECT_EQ(PeekPointer(std::span<const std::uint8_t, 4>(bytes.data() + 4, 4)),
              std::numeric_limits<std::int32_t>::min());
}

TEST(CommandPointer, PeekRefusesBytesThatCannotBeLoadedAsOneWord) {
    alignas(4) std::array<std::uint8_t, 8> bytes{};
    EXPECT_THROW(PeekPointer(std::span<const std::uint8_t, 4>(bytes.data() + 1, 4)), std::invalid_argument);
}

// The producer's store is one word, but its bytes are those of the locked encoding, so the driver
// and the server read the same value from it.
TEST(CommandPointer, StoreWritesTheLittleEndianBytesOfTheEncoding) {
    for (const std::int32_t value : {0, 1, 261, 0x01020304, std::numeric_limits<std::int32_t>::max(), -1,
                                     std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(value);
        alignas(4) std::array<std::uint8_t, 8> stored{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        StorePointer(value, std::span<std::uint8_t, 4>(stored.data(), 4));
        Bytes encoded{};
        EncodePointer(value, encoded);
        EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), stored.begin()));
        EXPECT_EQ(DecodePointer(std::span<const std::uint8_t, 4>(stored.data(), 4)), value);
        EXPECT_EQ(PeekPointer(std::span<const std::uint8_t, 4>(stored.data(), 4)), value);
        EXPECT_EQ(stored[4], 0xEE) << "a byte beyond the pointer changed";
    }
}

TEST(CommandPointer, StoreRefusesBytesThatCannotBeWrittenAsOneWordAndWritesNothing) {
    alignas(4) std::array<std::uint8_t, 8> bytes{};
    EXPECT_THROW(StorePointer(5, std::span<std::uint8_t, 4>(bytes.data() + 1, 4)), std::invalid_argument);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{}));
}

} // namespace
} // namespace qfw::bridge
