/*
 * Checks the queue client's rules on fixed values, without a running server or shared memory. The
 * cases follow a command's way: a pointer picks a slot, FillSlot lays out the slot's bytes,
 * ReplyText takes the answer out again, and ReplyFitsCommand judges whether it belongs to the
 * command. Summarise then condenses the measured times. The tests share no state, so their order
 * does not matter.
 */
#include "command_slot.h"
#include "reply_shape.h"
#include "round_trip_stats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace qfw::queueclient {
namespace {

TEST(ReplyFitsCommand, JudgesLengthAndForm) {
    struct Case {
        const char* command;
        std::size_t replyLength;
        const char* reply;
        bool fits;
    };
    // A known command is held to its form, any other only to the length: ":WM05#" refuses "2",
    // while ":WM5#" takes it. With a reply length of 0 nothing is expected, so even leftover text
    // fits.
    const Case cases[] = {
        {":WP#", 3, "03#", true},
        {":WP#", 3, "3#", false},
        {":WP#", 3, "0A#", false},
        {":WP#", 3, "031", false},
        {":WP#", 3, "QFW", false},
        {":DeviceInfo#", 13, "QFWHL1980100#", true},
        {":DeviceInfo#", 13, "QFWHL1980100", false},
        {":DeviceInfo#", 13, "QFW#L1980100#", false},
        {":DeviceInfo#", 13, "03#1111111111", false},
        {":FW1#", 13, "230115ABCDEF#", true},
        {":FW1#", 13, "230115ABCDEF1", false},
        {":WM05#", 1, "1", true},
        {":WM05#", 1, "0", true},
        {":WM05#", 1, "2", false},
        {":WM5#", 1, "2", true},
        {":XYZ#", 4, "abcd", true},
        {":XYZ#", 4, "abc", false},
        {":WP#", 3, "03#1", false},
        {"", 0, "leftover", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fits, ReplyFitsCommand(c.command, c.replyLength, c.reply))
            << c.command << " -> " << c.reply;
}

// The lowest byte comes first: 0x05 + 0x01 * 256 = 261. Each case runs in both directions.
TEST(CommandPointer, DecodesLittleEndianTwosComplement) {
    const struct {
        std::uint8_t bytes[4];
        std::int32_t value;
    } cases[] = {
        {{0x05, 0x01, 0x00, 0x00}, 261},
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0xFF, 0xFF, 0xFF, 0x7F}, std::numeric_limits<std::int32_t>::max()},
        {{0x00, 0x00, 0x00, 0x80}, std::numeric_limits<std::int32_t>::min()},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, DecodePointer(c.bytes));
        std::uint8_t encoded[4] = {};
        EncodePointer(c.value, encoded);
        EXPECT_EQ(0, std::memcmp(c.bytes, encoded, 4)) << c.value;
    }
}

// The slot is the pointer modulo 100, so 261 gives 61. The largest pointer has no successor, as
// adding 1 would overflow.
TEST(CommandPointer, NamesItsSlotAndRefusesPointersWithoutOne) {
    EXPECT_EQ(0, SlotOf(100));
    EXPECT_EQ(99, SlotOf(199));
    EXPECT_EQ(61, SlotOf(261));
    EXPECT_EQ(262, NextPointer(261));
    EXPECT_THROW(NextPointer(-1), std::out_of_range);
    EXPECT_THROW(NextPointer(std::numeric_limits<std::int32_t>::max()), std::out_of_range);
}

TEST(FillSlot, WritesLengthsTextAndZerosElsewhere) {
    const SlotBytes slot = FillSlot(6, 1, ":WM05#");
    EXPECT_EQ(6, slot[0]);
    EXPECT_EQ(":WM05#", std::string(slot.begin() + 1, slot.begin() + 7));
    EXPECT_EQ(1, slot[100]);
    // The six characters fill bytes 1 to 6, so the zeros start at 7, except for the reply length
    // at 100.
    for (std::size_t i = 7; i < kSlotSize; ++i) {
        if (i != 100) {
            EXPECT_EQ(0, slot[i]) << i;
        }
    }
}

// Only 99 characters fit between the two length bytes, yet byte 0 keeps the 255 it was given.
TEST(FillSlot, CutsTextAtTheReplyLengthByte) {
    const SlotBytes slot = FillSlot(255, 98, std::string(120, 'x'));
    EXPECT_EQ(255, slot[0]);
    EXPECT_EQ(std::string(99, 'x'), std::string(slot.begin() + 1, slot.begin() + 100));
    EXPECT_EQ(98, slot[100]);
    EXPECT_EQ(0, slot[101]);
}

TEST(ReplyText, StopsAtTheFirstZeroOrTheLimit) {
    SlotBytes slot{};
    const std::string reply = "03#";
    std::copy(reply.begin(), reply.end(), slot.begin() + kReplyTextAt);
    EXPECT_EQ("03#", ReplyText(slot.data(), 98));
    EXPECT_EQ("03", ReplyText(slot.data(), 2));
    EXPECT_EQ("", ReplyText(slot.data(), 0));
    // With no zero left to stop at, only the cap of 98 characters ends the text.
    slot.fill('1');
    EXPECT_EQ(std::string(98, '1'), ReplyText(slot.data(), 200)) << "never reads the completion mark";
}

TEST(AsciiText, StoresOtherCharactersAsQuestionMarks) {
    EXPECT_EQ(":W?#", AsciiText(L":W\u00e9#"));
    EXPECT_EQ("?", AsciiText(L"\u4e2d"));
}

TEST(Summarise, GivesMedianNearestRankP99AndMax) {
    EXPECT_FALSE(Summarise({}).medianMs);
    const RoundTripStats odd = Summarise({3, 1, 2});
    EXPECT_EQ(2, *odd.medianMs);
    EXPECT_EQ(3, *odd.p99Ms);
    EXPECT_EQ(2.5, *Summarise({4, 1, 2, 3}).medianMs);
    std::vector<double> hundredAndOne;
    for (int i = 1; i <= 101; ++i)
        hundredAndOne.push_back(i);
    // The nearest rank is 0.99 * 101 = 99.99, rounded up to 100, which tells p99 apart from the
    // maximum.
    const RoundTripStats many = Summarise(hundredAndOne);
    EXPECT_EQ(100, *many.p99Ms);
    EXPECT_EQ(101, *many.maxMs);
}

TEST(HexBytes, WritesTwoLowerCaseDigitsPerByte) {
    EXPECT_EQ("", HexBytes(""));
    // The explicit length keeps the leading zero byte, and the split literal keeps "A" out of the
    // hex escape.
    EXPECT_EQ("00ff7f41", HexBytes(std::string("\0\xff\x7f"
                                               "A",
                                               4)));
}

} // namespace
} // namespace qfw::queueclient
