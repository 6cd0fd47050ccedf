#include "command_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace qfw::bridge {
namespace {

using Slot = std::array<std::uint8_t, kSlotSize>;

bool AllEqual(const Slot& slot, std::size_t from, std::size_t to, std::uint8_t value) {
    return std::all_of(slot.begin() + static_cast<std::ptrdiff_t>(from),
                       slot.begin() + static_cast<std::ptrdiff_t>(to),
                       [&](std::uint8_t b) { return b == value; });
}

Slot Dirty() {
    Slot slot;
    slot.fill(0x5A);
    return slot;
}

TEST(CommandSlot, LayoutConstantsMakeOneHundredSlotsOfTwoHundredBytes) {
    EXPECT_EQ(kQueueSize, 20000u);
    EXPECT_EQ(kMaxCommandLength, 99u);
    EXPECT_EQ(kMaxReplyLength, 98u);
}

TEST(CommandSlot, SlotOfAnIndexIsItsTwoHundredBytesAndTheLastEndsTheQueue) {
    std::vector<std::uint8_t> queue(kQueueSize);
    const QueueBytes bytes(queue.data(), kQueueSize);
    EXPECT_EQ(SlotOf(bytes, 0).data(), queue.data());
    EXPECT_EQ(SlotOf(bytes, 61).data(), queue.data() + 61 * 200);
    EXPECT_EQ(SlotOf(bytes, 99).data() + kSlotSize, queue.data() + queue.size());
    EXPECT_THROW(SlotOf(bytes, 100), std::out_of_range);
    EXPECT_THROW(SlotOf(bytes, -1), std::out_of_range);
}

TEST(CommandSlot, ProducerFillWritesAllTwoHundredBytes) {
    Slot slot = Dirty();
    FillSlot(slot, ":WM03#", 1);
    EXPECT_EQ(slot[0], 6);
    EXPECT_EQ(std::string(slot.begin() + 1, slot.begin() + 7), ":WM03#");
    EXPECT_TRUE(AllEqual(slot, 7, 100, 0));
    EXPECT_EQ(slot[100], 1);
    EXPECT_TRUE(AllEqual(slot, 101, 200, 0));
}

TEST(CommandSlot, ProducerFillOfNinetyNineCharactersPutsTheReplyLengthRightAfterTheText) {
    Slot slot = Dirty();
    const std::string command(99, 'x');
    FillSlot(slot, command, 98);
    EXPECT_EQ(slot[0], 99);
    EXPECT_TRUE(AllEqual(slot, 1, 100, 'x'));
    EXPECT_EQ(slot[100], 98);
    EXPECT_TRUE(AllEqual(slot, 101, 200, 0));
}

TEST(CommandSlot, ProducerFillOfAnEmptyCommandLeavesOnlyZeroBytesButTheReplyLength) {
    Slot slot = Dirty();
    FillSlot(slot, "", 0);
    EXPECT_TRUE(AllEqual(slot, 0, 200, 0));
}

TEST(CommandSlot, ProducerFillRefusesWhatDoesNotFitAndWritesNothing) {
    const std::pair<std::string, std::uint8_t> cases[] = {
        {std::string(100, 'x'), 1}, {":W\xC3\xA9#", 1}, {":WP#", 99}, {":WP#", 255}};
    for (const auto& [command, replyLength] : cases) {
        SCOPED_TRACE(command);
        Slot slot = Dirty();
        EXPECT_THROW(FillSlot(slot, command, replyLength), std::invalid_argument);
        EXPECT_EQ(slot, Dirty());
    }
}

TEST(CommandSlot, ServerReadsTheCommandWithBytesAbove127AsQuestionMarks) {
    Slot slot{};
    slot[0] = 4;
    slot[1] = ':';
    slot[2] = 0x80;
    slot[3] = 0xFF;
    slot[4] = '#';
    slot[5] = 'x';
    EXPECT_EQ(ReadSlotCommand(slot), ":??#");
}

TEST(CommandSlot, ServerFindsCommandLengthsOfOneHundredOrMoreOutOfFormat) {
    Slot slot{};
    const std::pair<std::uint8_t, bool> cases[] = {{0, true}, {99, true}, {100, false}, {255, false}};
    for (const auto& [length, inFormat] : cases) {
        SCOPED_TRACE(int(length));
        slot[0] = length;
        const std::optional<std::string> command = ReadSlotCommand(slot);
        ASSERT_EQ(command.has_value(), inFormat);
        if (inFormat) {
            EXPECT_EQ(command->size(), length);
        }
    }
}

TEST(CommandSlot, ServerFindsReplyLengthsOfNinetyNineOrMoreOutOfFormat) {
    Slot slot{};
    const std::pair<std::uint8_t, std::optional<std::int32_t>> cases[] = {
        {0, 0}, {13, 13}, {98, 98}, {99, std::nullopt}, {255, std::nullopt}};
    for (const auto& [length, expected] : cases) {
        SCOPED_TRACE(int(length));
        slot[100] = length;
        EXPECT_EQ(ReadSlotReplyLength(slot), expected);
    }
}

TEST(CommandSlot, ReplyWriteFillsFrom101ThenZerosThenTheMarkAndKeepsTheCommand) {
    Slot slot = Dirty();
    WriteSlotReply(slot, "03#");
    EXPECT_TRUE(AllEqual(slot, 0, 101, 0x5A));
    EXPECT_EQ(std::string(slot.begin() + 101, slot.begin() + 104), "03#");
    EXPECT_TRUE(AllEqual(slot, 104, 199, 0));
    EXPECT_EQ(slot[199], 0xFF);
    EXPECT_TRUE(IsSlotComplete(slot));
}

TEST(CommandSlot, ReplyOfNinetyEightBytesEndsRightBeforeTheMark) {
    Slot slot{};
    WriteSlotReply(slot, std::string(98, 'r'));
    EXPECT_TRUE(AllEqual(slot, 101, 199, 'r'));
    EXPECT_EQ(slot[199], 0xFF);
}

TEST(CommandSlot, EmptyReplyIsAllZeroBytesAndTheMark) {
    Slot slot = Dirty();
    WriteSlotReply(slot, "");
    EXPECT_TRUE(AllEqual(slot, 101, 199, 0));
    EXPECT_EQ(slot[199], 0xFF);
}

TEST(CommandSlot, ReplyTooLongForTheSlotIsRefusedBeforeAnythingIsWritten) {
    Slot slot = Dirty();
    EXPECT_THROW(WriteSlotReply(slot, std::string(99, 'r')), std::length_error);
    EXPECT_EQ(slot, Dirty());
    EXPECT_FALSE(IsSlotComplete(slot));
}

} // namespace
} // namespace qfw::bridge
