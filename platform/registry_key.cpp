#include "registry_key.h"

namespace qfw::win {

std::optional<RegistryKey> RegistryKey::Open(HKEY parent, const std::wstring& path, REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(parent, path.c_str(), 0, access | KEY_WOW64_64KEY, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    if (status != ERROR_SUCCESS)
        ThrowWin32Error(static_cast<DWORD>(status), "RegOpenKeyEx");
    return RegistryKey(key);
}

RegistryKey RegistryKey::Create(HKEY parent, const std::wstring& path, REGSAM access) {
    HKEY key = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             access | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        ThrowWin32Error(static_cast<DWORD>(status), "RegCreateKeyEx");
    return RegistryKey(key);
}

std::optional<std::wstring> RegistryKey::GetString(const std::wstring& name) const {
    for (;;) {
        DWORD type = 0;
        DWORD bytes = 0;
        LSTATUS status = ::RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (status != ERROR_SUCCESS)
            ThrowWin32Error(static_cast<DWORD>(status), "RegQueryValueEx");
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return std::nullopt;
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = ::RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(text.data()), &size);
        if (status == ERROR_MORE_DATA)
            continue; // the value grew between the two calls
        if (status == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (status != ERROR_SUCCESS)
            ThrowWin32Error(static_cast<DWORD>(status), "RegQueryValueEx");
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return std::nullopt;
        // The stored data need not end with a terminator; cut at the first one if it does.
        text.resize(size / sizeof(wchar_t));
        if (const auto end = text.find(L'\0'); end != std::wstring::npos)
            text.resize(end);
        return text;
    }
}

void RegistryKey::SetString(const std::wstring& name, const std::wstring& value) const {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(key_.get(), name.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    if (status != ERROR_SUCCESS)
        ThrowWin32Error(static_cast<DWORD>(status), "RegSetValueEx");
}

std::vector<std::wstring> RegistryKey::StringValues() const {
    std::vector<std::wstring> values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = static_cast<DWORD>(std::size(name));
        DWORD type = 0;
        DWORD bytes = 0;
        LSTATUS status =
            ::RegEnumValueW(key_.get(), index, name, &nameLength, nullptr, &type, nullptr, &bytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            ThrowWin32Error(static_cast<DWORD>(status), "RegEnumValue");
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            continue;
        if (auto text = GetString(name))
            values.push_back(std::move(*text));
    }
    return values;
}

} // namespace qfw::win
