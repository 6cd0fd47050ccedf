/*
 * Checks the arithmetic that lays out a hint: rounding to a 32-bit integer, then an outer width
 * built from the text width, then a button position taken from the width the platform really
 * applied. The rounding is tested by itself first, since its ties decide some of the expected
 * widths further down. Results that leave 32 bits must throw std::overflow_error rather than wrap.
 */
#include "hint_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace qfw::ui {
namespace {

TEST(RoundHalfToEven, TiesGoToTheEvenNeighbourAndOtherValuesToTheNearest) {
    struct Case {
        double value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {67.5, 68}, {82.5, 82}, {0.5, 0},    {1.5, 2},   {-2.5, -2},       {-3.5, -4},
        {75.0, 75}, {54.9, 55}, {55.49, 55}, {-0.49, 0}, {60.5000001, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundHalfToEven(c.value), c.expected);
    }
}

TEST(RoundHalfToEven, TrapsWhenTheResultLeaves32Bits) {
    EXPECT_EQ(RoundHalfToEven(2147483647.4), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(RoundHalfToEven(-2147483648.4), std::numeric_limits<std::int32_t>::min());
    // A tie whose even neighbour is 2147483648, one past the largest 32-bit value, so it throws
    // although 2147483647.4 above still rounds down into range.
    EXPECT_THROW(RoundHalfToEven(2147483647.5), std::overflow_error);
    EXPECT_THROW(RoundHalfToEven(-2147483649.0), std::overflow_error);
    EXPECT_THROW(RoundHalfToEven(std::numeric_limits<double>::quiet_NaN()), std::overflow_error);
    EXPECT_THROW(RoundHalfToEven(std::numeric_limits<double>::infinity()), std::overflow_error);
}

TEST(HintLayout, FitsTheOuterWidthToTheTextAndCentresTheButtonOnTheAppliedWidth) {
    struct Case {
        const char* name;
        double dpiScale;
        std::int32_t textWidth;
        std::int32_t expectedOuterWidth;
        // What the platform applied; a very short message may be raised to its minimum width.
        std::int32_t appliedOuterWidth;
        std::int32_t expectedButtonLeft;
    };
    // The expected numbers follow from 60 and 44 pixels at scale 1.0, each scaled and then rounded
    // once. At 1.125 the 60 becomes 67.5 and rounds to 68, so 500 grows to 568; the 44 becomes
    // 49.5 and rounds to 50, so the button starts at 284 - 50 = 234.
    const Case cases[] = {
        {"700 pixels at 96 DPI", 1.0, 700, 760, 760, 336},
        {"margins 75 and 55 at 120 DPI", 1.25, 700, 775, 775, 387 - 55},
        {"1.5 at 144 DPI", 1.5, 1050, 1140, 1140, 570 - 66},
        {"odd applied width halves downwards", 1.0, 701, 761, 761, 380 - 44},
        {"ties to even: 67.5 and 49.5", 1.125, 500, 568, 568, 284 - 50},
        {"ties to even: 82.5 and 60.5", 1.375, 500, 582, 582, 291 - 60},
        {"short message raised to the platform's minimum", 1.0, 20, 80, 136, 68 - 44},
        {"empty message", 1.0, 0, 60, 136, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HintOuterWidth(c.dpiScale, c.textWidth), c.expectedOuterWidth);
        EXPECT_EQ(HintButtonLeft(c.dpiScale, c.appliedOuterWidth), c.expectedButtonLeft);
    }
}

TEST(HintLayout, TrapsOnOverflowInsteadOfWrapping) {
    const std::int32_t widest = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(HintOuterWidth(1.0, widest - 60), widest);
    EXPECT_THROW(HintOuterWidth(1.0, widest - 59), std::overflow_error);
    // Half the widest width minus a margin of about -2.1e9 leaves 32 bits.
    EXPECT_THROW(HintButtonLeft(-4.88e7, widest), std::overflow_error);
    // Here 60 * 1e12 is already too large for 32 bits before any text width is added.
    EXPECT_THROW(HintOuterWidth(1e12, 0), std::overflow_error);
}

} // namespace
} // namespace qfw::ui
