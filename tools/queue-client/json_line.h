#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfw::queueclient {

// One JSON object written as one line. Texts are byte strings: printable ASCII stays as it is,
// every other byte becomes \u00XX, so any reply survives the trip.
class JsonLine {
  public:
    JsonLine& Text(std::string_view key, std::string_view bytes);
    JsonLine& Number(std::string_view key, std::int64_t value);
    // Milliseconds and rates with three decimals; no value is written as null.
    JsonLine& Decimal(std::string_view key, std::optional<double> value);
    JsonLine& Decimals(std::string_view key, const std::vector<double>& values);
    JsonLine& Flag(std::string_view key, bool value);
    std::string Line() const;

  private:
    void Key(std::string_view key);
    std::string body_;
};

std::string HexBytes(std::string_view bytes);

} // namespace qfw::queueclient
