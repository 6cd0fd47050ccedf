/*
 * Builds a JSON object piece by piece: a value method has Key write the separator and name,
 * appends its own text to body_ and returns the object so that calls chain. The braces and the
 * newline come from Line alone, so body_ holds just the members, in call order.
 */
#include "json_line.h"

#include <cstdio>

namespace qfw::queueclient {
namespace {

std::string Quoted(std::string_view bytes) {
    std::string quoted(1, '"');
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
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

} // namespace

std::string HexBytes(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

// The key goes in unescaped, so it must hold no quotes, backslashes or control characters.
void JsonLine::Key(std::string_view key) {
    // An empty body_ marks the first member, which takes no comma.
    if (!body_.empty())
        body_ += ", ";
    body_.append("\"").append(key).append("\": ");
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view bytes) {
    Key(key);
    body_ += Quoted(bytes);
    return *this;
}

JsonLine& JsonLine::Number(std::string_view key, std::int64_t value) {
    Key(key);
    body_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::Decimal(std::string_view key, std::optional<double> value) {
    Key(key);
    body_ += value ? DecimalText(*value) : "null";
    return *this;
}

JsonLine& JsonLine::Decimals(std::string_view key, const std::vector<double>& values) {
    Key(key);
    body_ += "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        body_.append(i == 0 ? "" : ", ").append(DecimalText(values[i]));
    body_ += "]";
    return *this;
}

JsonLine& JsonLine::Flag(std::string_view key, bool value) {
    Key(key);
    body_ += value ? "true" : "false";
    return *this;
}

// Leaves body_ unchanged; without members the result is {} and a newline.
std::string JsonLine::Line() const {
    return "{" + body_ + "}\n";
}

} // namespace qfw::queueclient
