/*
 * Checks both directions of the port choice: building the list with the entry for automatic
 * detection in front, and turning the selected entry back into the text to store. The empty text
 * stands for automatic detection in storage, so an empty or unmatched stored port selects entry 0.
 * Ports keep the order in which they were given.
 */
#include "port_list.h"

#include <gtest/gtest.h>

namespace qfw::ui {
namespace {

using Entries = std::vector<std::wstring>;

TEST(BuildPortList, PutsAutoDetectionFirstAndSelectsTheStoredPortOnlyOnAnExactMatch) {
    const Entries ports{L"COM7", L"COM3", L"COM4"};
    struct Case {
        const char* name;
        Entries ports;
        std::int32_t language;
        std::wstring stored;
        Entries expectedEntries;
        std::size_t expectedSelected;
    };
    // The selected index counts the automatic entry: COM3 is at index 1 of the ports and so at 2
    // in the list. With equal names the first one wins, hence 1 in the last case.
    const Case cases[] = {
        {"no ports", {}, 0, L"COM3", {L"Auto Detection"}, 0},
        {"stored COM3 listed", ports, 0, L"COM3", {L"Auto Detection", L"COM7", L"COM3", L"COM4"}, 2},
        {"stored com3 for COM3", ports, 0, L"com3", {L"Auto Detection", L"COM7", L"COM3", L"COM4"}, 0},
        {"stored COM not a prefix match",
         ports,
         0,
         L"COM",
         {L"Auto Detection", L"COM7", L"COM3", L"COM4"},
         0},
        {"stored empty", ports, 0, L"", {L"Auto Detection", L"COM7", L"COM3", L"COM4"}, 0},
        {"stored port not listed", ports, 0, L"COM9", {L"Auto Detection", L"COM7", L"COM3", L"COM4"}, 0},
        {"Chinese auto entry", ports, 1, L"COM4", {L"自动检测", L"COM7", L"COM3", L"COM4"}, 3},
        {"Chinese auto entry, nothing stored", {}, 1, L"", {L"自动检测"}, 0},
        {"first of two equal entries",
         {L"COM3", L"COM3"},
         0,
         L"COM3",
         {L"Auto Detection", L"COM3", L"COM3"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortListView view = BuildPortList(c.ports, static_cast<Language>(c.language), c.stored);
        EXPECT_EQ(view.entries, c.expectedEntries);
        EXPECT_EQ(view.selected, c.expectedSelected);
    }
}

// PortToStore is not told the language, so it has to recognise the automatic entry in both. The
// comparison is exact: "auto detection" in lower case is stored like a port name.
TEST(PortToStore, StoresThePortNameOrTheEmptyTextForAutomaticDetectionInEitherLanguage) {
    struct Case {
        const char* name;
        std::optional<std::wstring> selected;
        std::wstring expected;
    };
    const Case cases[] = {
        {"a port", L"COM4", L"COM4"},
        {"English auto entry", L"Auto Detection", L""},
        {"Chinese auto entry", L"自动检测", L""},
        {"no selected entry", std::nullopt, L""},
        {"empty entry", L"", L""},
        {"auto text in another case is a name", L"auto detection", L"auto detection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view points into the string held by the case, which lives in the table for the whole
        // loop.
        const std::optional<std::wstring_view> selected =
            c.selected ? std::optional<std::wstring_view>(*c.selected) : std::nullopt;
        EXPECT_EQ(PortToStore(selected), c.expected);
    }
}

TEST(AutoDetectionEntry, FollowsTheLanguage) {
    EXPECT_EQ(AutoDetectionEntry(Language::English), L"Auto Detection");
    EXPECT_EQ(AutoDetectionEntry(Language::SimplifiedChinese), L"自动检测");
}

} // namespace
} // namespace qfw::ui
