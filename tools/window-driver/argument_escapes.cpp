#include "argument_escapes.h"

namespace qfw::driver {
namespace {

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

std::wstring DecodeEscapes(std::wstring_view argument) {
    std::wstring decoded;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == L'\\' && i + 5 < argument.size() && argument[i + 1] == L'u') {
            int value = 0;
            bool valid = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int digit = HexDigit(argument[i + k]);
                valid = valid && digit >= 0;
                value = value * 16 + (digit < 0 ? 0 : digit);
            }
            if (valid) {
                decoded += static_cast<wchar_t>(value);
                i += 5;
                continue;
            }
        }
        decoded += argument[i];
    }
    return decoded;
}

} // namespace qfw::driver
