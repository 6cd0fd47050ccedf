#include "settings_store.h"

#include "checked.h"

#include <stdexcept>

namespace qfw {

std::wstring ReadSetting(SettingsKey* key, std::wstring_view name) noexcept {
    if (key == nullptr)
        return {};
    try {
        return key->GetString(name);
    } catch (...) {
        return {};
    }
}

void WriteSetting(SettingsKey* key, std::wstring_view name, std::wstring_view value,
                  const ReadBackWait& wait) {
    if (key == nullptr)
        throw std::runtime_error("settings key is not open");
    key->SetString(name, value);

    // The first read-back follows the store at once: normally the value is there and a write costs
    // one store and one read.
    const std::int64_t start = wait.counter();
    while (ReadSetting(key, name) != value) {
        if (CheckedSub(wait.counter(), start) > kReadBackLimitTicks)
            return;
        wait.pause();
    }
}

} // namespace qfw
