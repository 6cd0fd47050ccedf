#pragma once

#include <cstdint>

namespace qfw::ui {

// The nearest integer to `value`, a tie going to the even neighbour (so 67.5 gives 68 and 82.5
// gives 82). Throws std::overflow_error when the result does not fit 32 bits.
std::int32_t RoundHalfToEven(double value);

// The hint dialog fits its outer width to its message: the text plus a margin of 60 design
// pixels, scaled by the dialog's DPI scale (1.0 at 96 DPI).
std::int32_t HintOuterWidth(double dpiScale, std::int32_t textWidth);

// The left edge of the hint's button in client coordinates, 44 design pixels left of the middle
// of the outer width that the platform actually applied (it may have raised a small request to
// its minimum window width).
std::int32_t HintButtonLeft(double dpiScale, std::int32_t appliedOuterWidth);

} // namespace qfw::ui
