#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfw::json {

// One JSON object written as one line: {"key": value, "key": value} and a newline. The end-to-end
// tests and the benchmark parse these lines, so their form stays exactly as it is.
class JsonLine {
  public:
    // A byte string: printable ASCII stays as it is, every other byte becomes \u00XX, so any
    // reply survives the trip whatever its bytes.
    JsonLine& Bytes(std::string_view key, std::string_view bytes);
    // UTF-8 text as it is, with only its control characters escaped.
    JsonLine& Text(std::string_view key, std::string_view utf8);
    JsonLine& Texts(std::string_view key, const std::vector<std::string>& utf8);
    JsonLine& Number(std::string_view key, std::int64_t value);
    // Milliseconds and rates with three decimals; no value is written as null.
    JsonLine& Decimal(std::string_view key, std::optional<double> value);
    JsonLine& Decimals(std::string_view key, const std::vector<double>& values);
    JsonLine& Flag(std::string_view key, bool value);
    JsonLine& Object(std::string_view key, const JsonLine& inner);
    std::string Line() const;

  private:
    JsonLine& Field(std::string_view key, std::string_view json);
    std::string Braced() const;
    std::string body_;
};

// The value of one hexadecimal digit, or -1: for the escapes that the tools read back from their
// arguments (\uXXXX, \xHH), the counterpart of those they write.
int HexDigitValue(wchar_t c);

} // namespace qfw::json
