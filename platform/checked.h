#pragma once

#include <stdexcept>

namespace qfw {

// Integer arithmetic of the program traps on overflow instead of wrapping.
template <typename T> T CheckedAdd(T a, T b) {
    T result;
    if (__builtin_add_overflow(a, b, &result))
        throw std::overflow_error("arithmetic overflow");
    return result;
}

template <typename T> T CheckedSub(T a, T b) {
    T result;
    if (__builtin_sub_overflow(a, b, &result))
        throw std::overflow_error("arithmetic overflow");
    return result;
}

template <typename T> T CheckedMul(T a, T b) {
    T result;
    if (__builtin_mul_overflow(a, b, &result))
        throw std::overflow_error("arithmetic overflow");
    return result;
}

// Narrowing conversion that traps when the value does not fit.
template <typename To, typename From> To CheckedCast(From value) {
    To result;
    if (__builtin_add_overflow(value, From{0}, &result))
        throw std::overflow_error("arithmetic overflow");
    return result;
}

} // namespace qfw
