#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qfw {

// One open registry key.
class SettingsKey {
  public:
    virtual ~SettingsKey() = default;
    // Stores a text value, replacing any earlier value of any kind; throws on failure.
    virtual void SetString(std::wstring_view name, std::wstring_view value) = 0;
    // The text of a text value; may throw, and gives "" or throws for anything else.
    virtual std::wstring GetString(std::wstring_view name) = 0;
};

// The text of the named value; "" when the key is null, the value is missing, empty or not text,
// or anything throws. Every reader treats "" as "not set", so no failure needs reporting.
std::wstring ReadSetting(SettingsKey* key, std::wstring_view name) noexcept;

struct ReadBackWait {
    std::function<std::int64_t()> counter; // high-resolution performance counter ticks
    std::function<void()> pause;           // sleep 1 ms, then process pending window messages
};

// Raw counter ticks, not a duration: half a second only on a 10 MHz counter.
inline constexpr std::int64_t kReadBackLimitTicks = 5'000'000;

// Stores the value once, then reads it back until it is equal (same characters, same case) or more
// than kReadBackLimitTicks have passed; at the limit it returns without a report, leaving whatever
// another writer has put there. Throws a std::runtime_error-derived error when the key is null or
// the store fails, and then reads nothing back.
void WriteSetting(SettingsKey* key, std::wstring_view name, std::wstring_view value,
                  const ReadBackWait& wait);

} // namespace qfw
