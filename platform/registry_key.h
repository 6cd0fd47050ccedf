#pragma once

#include "handles.h"

#include <optional>
#include <string>
#include <vector>

namespace qfw::win {

// One open registry key of the 64-bit view.
class RegistryKey {
  public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : key_(key) {}

    // nullopt when the key does not exist; other failures throw std::system_error.
    static std::optional<RegistryKey> Open(HKEY parent, const std::wstring& path, REGSAM access);
    // Opens the key, creating it when missing.
    static RegistryKey Create(HKEY parent, const std::wstring& path, REGSAM access);

    HKEY get() const { return key_.get(); }
    explicit operator bool() const { return static_cast<bool>(key_); }

    // The text of a text value (REG_SZ, or REG_EXPAND_SZ unexpanded); nullopt when the value is
    // missing or holds another type.
    // Other failures throw.
    std::optional<std::wstring> GetString(const std::wstring& name) const;
    // Stores a REG_SZ value, replacing a value of any type; throws on failure.
    void SetString(const std::wstring& name, const std::wstring& value) const;
    // The text data of every text value, in the order the registry enumerates them.
    std::vector<std::wstring> StringValues() const;

  private:
    UniqueKey key_;
};

} // namespace qfw::win
