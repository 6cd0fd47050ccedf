#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qfw::driver {

// One JSON object, written as one line: texts in UTF-8, control characters escaped.
class JsonObject {
  public:
    JsonObject& Text(std::string_view key, std::wstring_view value);
    JsonObject& Number(std::string_view key, std::int64_t value);
    JsonObject& Flag(std::string_view key, bool value);
    JsonObject& Texts(std::string_view key, const std::vector<std::wstring>& values);
    // A rectangle as {"x", "y", "width", "height"}.
    JsonObject& Rect(std::string_view key, const RECT& rect);
    std::string Line() const;

  private:
    void Key(std::string_view key);
    std::string body_;
};

// A text argument with its \uXXXX escapes decoded, so that any title passes through a command
// line whatever code page Wine assumes for it.
std::wstring DecodeEscapes(std::wstring_view argument);

} // namespace qfw::driver
