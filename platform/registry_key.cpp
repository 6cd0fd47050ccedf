#include "registry_key.h"

namespace qfw::win {
namespace {

// Text values only, REG_EXPAND_SZ left unexpanded; any other type is ERROR_UNSUPPORTED_TYPE.
constexpr DWORD kTextValue = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;

// One size query and one read of the text value `name` into `text`.
LSTATUS ReadText(HKEY key, const std::wstring& name, std::wstring& text) {
    DWORD bytes = 0;
    LSTATUS status = ::RegGetValueW(key, nullptr, name.c_str(), kTextValue, nullptr, nullptr, &bytes);
    if (status != ERROR_SUCCESS)
        return status;
    text.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    status = ::RegGetValueW(key, nullptr, name.c_str(), kTextValue, nullptr, text.data(), &bytes);
    if (status != ERROR_SUCCESS)
        return status;
    // The text ends at its first terminator; the stored data may hold more after it.
    text.resize(bytes / sizeof(wchar_t));
    if (const auto end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return ERROR_SUCCESS;
}

} // namespace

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
    std::wstring text;
    LSTATUS status = ERROR_MORE_DATA;
    while (status == ERROR_MORE_DATA) // the value grew between the size query and the read
        status = ReadText(key_.get(), name, text);
    if (status == ERROR_SUCCESS)
        return text;
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE)
        return std::nullopt;
    ThrowWin32Error(static_cast<DWORD>(status), "RegGetValue");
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
