/*
 * Converts between the stored port text and the entries of the port list: BuildPortList goes from
 * stored text to selected index, PortToStore goes back.
 */
#include "port_list.h"

#include <algorithm>

namespace qfw::ui {

std::wstring_view AutoDetectionEntry(Language language) {
    return language == Language::SimplifiedChinese ? kAutoDetectionChinese : kAutoDetectionEnglish;
}

PortListView BuildPortList(const std::vector<std::wstring>& ports, Language language,
                           std::wstring_view storedPort) {
    PortListView view;
    view.entries.reserve(ports.size() + 1);
    view.entries.emplace_back(AutoDetectionEntry(language));
    view.entries.insert(view.entries.end(), ports.begin(), ports.end());
    // With ports COM3 and COM7, a stored COM7 gives index 2, because the auto-detection entry
    // takes index 0; an unmatched COM9 leaves selected at 0.
    const auto match = std::find(view.entries.begin(), view.entries.end(), storedPort);
    if (match != view.entries.end())
        view.selected = static_cast<std::size_t>(match - view.entries.begin());
    return view;
}

std::wstring PortToStore(std::optional<std::wstring_view> selectedEntry) {
    if (!selectedEntry || *selectedEntry == kAutoDetectionEnglish || *selectedEntry == kAutoDetectionChinese)
        return {};
    return std::wstring(*selectedEntry);
}

} // namespace qfw::ui
