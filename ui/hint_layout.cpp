/*
 * Turns a DPI scale and pixel widths into whole-pixel measures, holding no state. Only the scaled
 * constant is rounded; whole pixels then join it through the checked helpers.
 */
#include "hint_layout.h"

#include "checked.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace qfw::ui {
namespace {

constexpr double kWidthMargin = 60.0;
constexpr double kButtonOffset = 44.0;

} // namespace

std::int32_t RoundHalfToEven(double value) {
    // Checked before rounding: the double-to-integer conversion of an out-of-range value is
    // undefined, and NaN compares false on both sides.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (!(value >= lowest - 0.5 && value <= highest + 0.5))
        throw std::overflow_error("arithmetic overflow");
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double nearest = floor;
    // A tie moves up only from an odd floor: -2.5 has floor -3 and gives -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        nearest = floor + 1.0;
    // The first check lets half a unit past the range through: 2147483647.5 ties up to 2147483648
    // and is caught here.
    if (nearest < lowest || nearest > highest)
        throw std::overflow_error("arithmetic overflow");
    return static_cast<std::int32_t>(nearest);
}

std::int32_t HintOuterWidth(double dpiScale, std::int32_t textWidth) {
    return CheckedAdd(RoundHalfToEven(dpiScale * kWidthMargin), textWidth);
}

// At scale 1.5, an applied width of 401 gives 200 - 66 = 134.
std::int32_t HintButtonLeft(double dpiScale, std::int32_t appliedOuterWidth) {
    return CheckedSub(appliedOuterWidth / 2, RoundHalfToEven(dpiScale * kButtonOffset));
}

} // namespace qfw::ui
