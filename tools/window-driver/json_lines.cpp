/*
 * Builds a JSON object as text: the adders append members to body_, which never holds the outer
 * braces, and Line adds those and the newline. Each adder calls Key before appending its value,
 * because Key also places the separator. DecodeEscapes shares no state with this and handles
 * incoming arguments.
 */
#include "json_lines.h"

#include "text.h"

#include <windows.h>

#include <cstdio>

namespace qfw::driver {
namespace {

std::string Quoted(std::wstring_view text) {
    std::string quoted(1, '"');
    for (const char c : qfw::win::WideToUtf8(text)) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or more; as a signed char they would be
        // negative and wrongly fall below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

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
                // A bad digit counts as 0 only to finish the loop, since valid then discards the
                // value; 00e9 runs 0, 0, 14, 233.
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

std::string JsonObject::Line() const {
    std::string line(1, '{');
    line.append(body_).append("}\n");
    return line;
}

// The key is written unescaped, so it must hold no quotes, backslashes or control characters.
void JsonObject::Key(std::string_view key) {
    if (!body_.empty())
        body_ += ", ";
    body_.append("\"").append(key).append("\": ");
}

JsonObject& JsonObject::Text(std::string_view key, std::wstring_view value) {
    Key(key);
    body_ += Quoted(value);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view key, std::int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Flag(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Texts(std::string_view key, const std::vector<std::wstring>& values) {
    Key(key);
    body_ += "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        body_.append(i == 0 ? "" : ", ").append(Quoted(values[i]));
    body_ += "]";
    return *this;
}

// Takes the inner body_ rather than Line, whose newline would split the output line. Edges 10 and
// 110 give width 100.
JsonObject& JsonObject::Rect(std::string_view key, const RECT& rect) {
    JsonObject inner;
    inner.Number("x", rect.left)
        .Number("y", rect.top)
        .Number("width", rect.right - rect.left)
        .Number("height", rect.bottom - rect.top);
    Key(key);
    body_.append("{").append(inner.body_).append("}");
    return *this;
}

} // namespace qfw::driver
