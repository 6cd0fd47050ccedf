#pragma once

#include "language.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qfw::ui {

inline constexpr std::wstring_view kAutoDetectionEnglish = L"Auto Detection";
inline constexpr std::wstring_view kAutoDetectionChinese = L"自动检测";

// The first entry of the port list, which stands for automatic detection (stored as "").
std::wstring_view AutoDetectionEntry(Language language);

// What the port list shows: the auto-detection entry, then the system's ports in the order the
// system gave them (unsorted), with the stored port selected when an entry equals it exactly
// (whole text, same case), and the auto-detection entry selected otherwise.
struct PortListView {
    std::vector<std::wstring> entries;
    std::size_t selected = 0;
};
PortListView BuildPortList(const std::vector<std::wstring>& ports, Language language,
                           std::wstring_view storedPort);

// The value stored for the port list's selected entry: its text, or "" for automatic detection,
// whichever language its entry is in, and for no entry or an empty one.
std::wstring PortToStore(std::optional<std::wstring_view> selectedEntry);

} // namespace qfw::ui
