/*
 * Checks how a setting is read and written when another program may change the same registry key.
 * WriteSetting stores once, then reads back through SharedKey until the text matches or the time
 * limit has passed, pausing between reads. FakeCounter supplies that time and moves only in a
 * pause, so the number of reads is exact. ReadSetting turns a missing, numeric or unreadable value
 * into the empty text, while a failed store reaches the caller as an exception.
 */
#include "settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace qfw {
namespace {

// A registry value: text, or a number stored by someone else.
using Value = std::variant<std::wstring, std::uint32_t>;

constexpr int kAccessDenied = 5;
constexpr int kUnsupportedType = 1630;

// A registry key that another program writes as well: otherWriterBeforeRead[i] is what it stores
// just before the i-th read (nothing when empty).
class SharedKey final : public SettingsKey {
  public:
    // The transparent comparison lets find take a wstring_view without building a wstring first.
    std::map<std::wstring, Value, std::less<>> values;
    // An entry past the end also stores nothing, so the last value written by the other program
    // stays in the key.
    std::vector<std::optional<Value>> otherWriterBeforeRead;
    bool storeFails = false;
    bool readsFail = false;
    // Counts attempts, including those that throw.
    int stores = 0;
    int reads = 0;

    void SetString(std::wstring_view name, std::wstring_view value) override {
        ++stores;
        if (storeFails)
            throw std::system_error(kAccessDenied, std::system_category(), "store");
        // Reached only when the store succeeds, so a failed one leaves the earlier value in place.
        values[std::wstring(name)] = std::wstring(value);
    }

    // The order matters: the other writer acts first, then a failure is raised, then the value is
    // looked up. The read is counted even when it throws.
    std::wstring GetString(std::wstring_view name) override {
        const auto index = static_cast<std::size_t>(reads++);
        if (index < otherWriterBeforeRead.size() && otherWriterBeforeRead[index])
            values[std::wstring(name)] = *otherWriterBeforeRead[index];
        if (readsFail)
            throw std::system_error(kAccessDenied, std::system_category(), "read");
        const auto found = values.find(name);
        if (found == values.end())
            return L"";
        if (const auto* text = std::get_if<std::wstring>(&found->second))
            return *text;
        // A number is reported as an error and not converted: a stored 1 never equals the text
        // "1", so that case reads until the limit.
        throw std::system_error(kUnsupportedType, std::system_category(), "read");
    }
};

// A performance counter that moves only while the writer pauses.
struct FakeCounter {
    std::int64_t ticks = 1'000'000'000;
    std::int64_t ticksPerPause = 1'000'000;
    int pauses = 0;

    // Gives the clock first and the pause second. Both capture this, so the counter must outlive
    // the call that uses them.
    ReadBackWait Wait() {
        return {[this] { return ticks; },
                [this] {
                    ++pauses;
                    ticks += ticksPerPause;
                }};
    }
};

const std::wstring kName = L"CommunicationCOMPort";

struct ReadCase {
    const char* name;
    std::optional<Value> stored;
    bool readsFail;
    std::wstring expected;
};

// The caller cannot tell a missing value from a number or a failed read: all of them give the
// empty text.
TEST(ReadSetting, GivesTheTextOrTheEmptyTextForAnythingElse) {
    const ReadCase cases[] = {
        {"text", Value{L"COM3"}, false, L"COM3"},  {"missing", std::nullopt, false, L""},
        {"empty text", Value{L""}, false, L""},    {"number", Value{std::uint32_t{3}}, false, L""},
        {"read fails", Value{L"COM3"}, true, L""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SharedKey key;
        if (c.stored)
            key.values[kName] = *c.stored;
        key.readsFail = c.readsFail;
        EXPECT_EQ(ReadSetting(&key, kName), c.expected);
    }
}

struct WriteCase {
    const char* name;
    std::optional<Value> before;
    std::wstring written;
    std::vector<std::optional<Value>> otherWriterBeforeRead;
    bool storeFails;
    bool raises;
    int reads;
    // One less than reads wherever the store succeeds, because no pause follows the last read.
    int pauses;
    // What the key holds at the end. The other writer's value stands, since a mismatch leads to
    // another read and not to another store.
    Value after;
};

// With 1,000,000 ticks per pause, a read-back that never matches reads at 0 to 6 million ticks:
// 5 million is not yet more than the limit.
const WriteCase kWriteCases[] = {
    {"reads back at once", std::nullopt, L"COM3", {}, false, false, 1, 0, Value{L"COM3"}},
    {"rewritten by another writer",
     std::nullopt,
     L"COM3",
     {Value{L"COM4"}},
     false,
     false,
     7,
     6,
     Value{L"COM4"}},
    {"letter case differs", std::nullopt, L"COM3", {Value{L"com3"}}, false, false, 7, 6, Value{L"com3"}},
    {"rewritten as a number",
     std::nullopt,
     L"1",
     {Value{std::uint32_t{1}}},
     false,
     false,
     7,
     6,
     Value{std::uint32_t{1}}},
    {"written back by the other writer later",
     std::nullopt,
     L"COM3",
     {Value{L"COM4"}, std::nullopt, Value{L"COM3"}},
     false,
     false,
     3,
     2,
     Value{L"COM3"}},
    {"empty text", Value{L"COM3"}, L"", {}, false, false, 1, 0, Value{L""}},
    {"store fails", Value{L"COM3"}, L"COM5", {}, true, true, 0, 0, Value{L"COM3"}},
};

// In the case that is written back later, the first two reads find COM4 and the third finds COM3,
// which gives three reads and two pauses. Running into the limit raises nothing; only the failed
// store does.
TEST(WriteSetting, StoresOnceThenReadsBackUntilEqualOrTheLimit) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        SharedKey key;
        if (c.before)
            key.values[kName] = *c.before;
        key.otherWriterBeforeRead = c.otherWriterBeforeRead;
        key.storeFails = c.storeFails;
        FakeCounter counter;

        if (c.raises)
            EXPECT_THROW(WriteSetting(&key, kName, c.written, counter.Wait()), std::system_error);
        else
            EXPECT_NO_THROW(WriteSetting(&key, kName, c.written, counter.Wait()));

        EXPECT_EQ(key.stores, 1);
        EXPECT_EQ(key.reads, c.reads);
        EXPECT_EQ(counter.pauses, c.pauses);
        EXPECT_EQ(key.values[kName], c.after);
    }
}

struct LimitCase {
    std::int64_t ticksPerPause;
    int reads;
};

// With a pause of exactly the limit, the second read comes at the limit, which is not yet past it,
// so a third follows at twice the limit. One tick more per pause already ends it at the second
// read.
TEST(WriteSetting, ReadsBackAgainUntilMoreThanTheLimitHasPassed) {
    const LimitCase cases[] = {
        {kReadBackLimitTicks, 3},
        {kReadBackLimitTicks + 1, 2},
        {2 * kReadBackLimitTicks, 2},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.ticksPerPause);
        SharedKey key;
        // Stored before the first read only, but nothing replaces it, so no later read matches
        // either.
        key.otherWriterBeforeRead = {Value{L"COM4"}};
        FakeCounter counter;
        counter.ticksPerPause = c.ticksPerPause;

        WriteSetting(&key, kName, L"COM3", counter.Wait());

        EXPECT_EQ(key.reads, c.reads);
        EXPECT_EQ(counter.pauses, c.reads - 1);
    }
}

// Reading without a key is harmless, while writing raises before the first pause, so the caller
// learns that nothing was stored.
TEST(SettingsWithoutKey, ReadGivesTheEmptyTextAndWriteRaises) {
    FakeCounter counter;
    EXPECT_EQ(ReadSetting(nullptr, kName), L"");
    EXPECT_THROW(WriteSetting(nullptr, kName, L"COM3", counter.Wait()), std::runtime_error);
    EXPECT_EQ(counter.pauses, 0);
}

} // namespace
} // namespace qfw
