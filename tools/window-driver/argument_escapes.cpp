#include "argument_escapes.h"

#include "json_line.h"

namespace qfw::driver {

std::wstring DecodeEscapes(std::wstring_view argument) {
    std::wstring decoded;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == L'\\' && i + 5 < argument.size() && argument[i + 1] == L'u') {
            int value = 0;
            bool valid = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int digit = json::HexDigitValue(argument[i + k]);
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
