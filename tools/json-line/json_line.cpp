#include "json_line.h"

#include <cstdio>

namespace qfw::json {
namespace {

enum class Keep { PrintableAscii, Utf8 };

bool NeedsUnicodeEscape(unsigned char byte, Keep keep) {
    return byte < 0x20 || (keep == Keep::PrintableAscii && byte >= 0x7F);
}

std::string Quoted(std::string_view text, Keep keep) {
    std::string quoted(1, '"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (NeedsUnicodeEscape(byte, keep)) {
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

std::string DecimalText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

template <typename Item, typename Write> std::string Array(const std::vector<Item>& items, Write write) {
    std::string array(1, '[');
    for (std::size_t i = 0; i < items.size(); ++i)
        array.append(i == 0 ? "" : ", ").append(write(items[i]));
    array += ']';
    return array;
}

} // namespace

JsonLine& JsonLine::Bytes(std::string_view key, std::string_view bytes) {
    return Field(key, Quoted(bytes, Keep::PrintableAscii));
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view utf8) {
    return Field(key, Quoted(utf8, Keep::Utf8));
}

JsonLine& JsonLine::Texts(std::string_view key, const std::vector<std::string>& utf8) {
    return Field(key, Array(utf8, [](const std::string& text) { return Quoted(text, Keep::Utf8); }));
}

JsonLine& JsonLine::Number(std::string_view key, std::int64_t value) {
    return Field(key, std::to_string(value));
}

JsonLine& JsonLine::Decimal(std::string_view key, std::optional<double> value) {
    return Field(key, value ? DecimalText(*value) : "null");
}

JsonLine& JsonLine::Decimals(std::string_view key, const std::vector<double>& values) {
    return Field(key, Array(values, DecimalText));
}

JsonLine& JsonLine::Flag(std::string_view key, bool value) {
    return Field(key, value ? "true" : "false");
}

JsonLine& JsonLine::Object(std::string_view key, const JsonLine& inner) {
    return Field(key, inner.Braced());
}

std::string JsonLine::Line() const {
    return Braced() + "\n";
}

JsonLine& JsonLine::Field(std::string_view key, std::string_view json) {
    if (!body_.empty())
        body_ += ", ";
    body_.append("\"").append(key).append("\": ").append(json);
    return *this;
}

std::string JsonLine::Braced() const {
    return "{" + body_ + "}";
}

int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace qfw::json
