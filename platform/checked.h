#pragma once

#include <concepts>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qfw {

// Integer arithmetic of the program traps on overflow instead of wrapping.

[[noreturn]] inline void ThrowOverflow() {
    throw std::overflow_error("arithmetic overflow");
}

template <std::integral T> T CheckedAdd(T a, T b) {
    T result;
#if defined(__GNUC__) || defined(__clang__)
    if (__builtin_add_overflow(a, b, &result))
        ThrowOverflow();
#else
    constexpr T max = std::numeric_limits<T>::max(), min = std::numeric_limits<T>::min();
    if ((b > 0 && a > max - b) || (b < 0 && a < min - b))
        ThrowOverflow();
    result = static_cast<T>(a + b);
#endif
    return result;
}

template <std::integral T> T CheckedSub(T a, T b) {
    T result;
#if defined(__GNUC__) || defined(__clang__)
    if (__builtin_sub_overflow(a, b, &result))
        ThrowOverflow();
#else
    constexpr T max = std::numeric_limits<T>::max(), min = std::numeric_limits<T>::min();
    if ((b < 0 && a > max + b) || (b > 0 && a < min + b))
        ThrowOverflow();
    result = static_cast<T>(a - b);
#endif
    return result;
}

template <std::integral T> T CheckedMul(T a, T b) {
    T result;
#if defined(__GNUC__) || defined(__clang__)
    if (__builtin_mul_overflow(a, b, &result))
        ThrowOverflow();
#else
    constexpr T max = std::numeric_limits<T>::max(), min = std::numeric_limits<T>::min();
    if (a != 0 && b != 0) {
        const bool fits =
            (a > 0) ? (b > 0 ? a <= max / b : b >= min / a) : (b > 0 ? a >= min / b : a >= max / b);
        if (!fits)
            ThrowOverflow();
    }
    result = static_cast<T>(a * b);
#endif
    return result;
}

// Narrowing conversion that traps when the value does not fit.
template <std::integral To, std::integral From> To CheckedCast(From value) {
    if (!std::in_range<To>(value))
        ThrowOverflow();
    return static_cast<To>(value);
}

} // namespace qfw
