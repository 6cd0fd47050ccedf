/*
 * Checks which dark title bar attribute a Windows version gets and how the request is passed on.
 * The attribute follows from two build limits, 17763 and 18985. RequestDarkTitleBar hands it to a
 * callback, which stands in here for the window manager, and returns the callback's answer, or
 * false when there is no attribute to ask for.
 */
#include "windows_version.h"

#include <gtest/gtest.h>

#include <utility>

namespace qfw {
namespace {

struct VersionCase {
    OsVersion running;
    bool atLeast17763;
    bool atLeast18985;
    std::optional<std::int32_t> darkModeAttribute;
};

// Both the major number and the build count: 6.3 with build 20000 fails on the major number, and
// 11.0 with build 100 fails on the build although 11 is above 10. Builds 18984 and 18985 mark the
// change from 19 to 20.
TEST(WindowsVersion, DarkTitleBarAttributeFollowsTheBuild) {
    const VersionCase cases[] = {
        {{6, 1, 7601}, false, false, std::nullopt},
        {{6, 3, 20000}, false, false, std::nullopt},
        {{10, 0, 17134}, false, false, std::nullopt},
        {{10, 0, 17763}, true, false, 19},
        {{10, 0, 18362}, true, false, 19},
        {{10, 0, 18984}, true, false, 19},
        {{10, 0, 18985}, true, true, 20},
        {{10, 0, 19045}, true, true, 20},
        {{10, 0, 22631}, true, true, 20},
        {{11, 0, 100}, false, false, std::nullopt},
        {{11, 0, 18000}, true, false, 19},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.running.major << '.' << c.running.minor << '.' << c.running.build);
        EXPECT_EQ(IsWindows10OrGreater(c.running, 17763), c.atLeast17763);
        EXPECT_EQ(IsWindows10OrGreater(c.running, 18985), c.atLeast18985);
        EXPECT_EQ(DarkModeAttribute(c.running), c.darkModeAttribute);
    }
}

TEST(WindowsVersion, DarkTitleBarRequestPassesTheAttributeAndTheWantedValue) {
    struct RequestCase {
        OsVersion running;
        bool enabled;
        // The attribute and value the callback must receive, or nullopt when it must not be
        // called.
        std::optional<std::pair<std::int32_t, std::int32_t>> asked;
    };
    const RequestCase cases[] = {
        {{10, 0, 19045}, true, std::pair{20, 1}}, {{10, 0, 19045}, false, std::pair{20, 0}},
        {{10, 0, 17763}, true, std::pair{19, 1}}, {{10, 0, 17763}, false, std::pair{19, 0}},
        {{10, 0, 17134}, true, std::nullopt},     {{6, 1, 7601}, false, std::nullopt},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running.build << (c.enabled ? " dark" : " light"));
        // Set only inside the callback, so it stays empty when no request is made.
        std::optional<std::pair<std::int32_t, std::int32_t>> asked;
        const bool answer =
            RequestDarkTitleBar(c.running, c.enabled, [&](std::int32_t attribute, std::int32_t value) {
                asked = std::pair{attribute, value};
                return true;
            });
        EXPECT_EQ(asked, c.asked);
        // The callback agrees whenever it is called, so a false answer can only mean that it was
        // not.
        EXPECT_EQ(answer, c.asked.has_value());
    }
}

// Build 19045 has an attribute, so the callback does run and its false must come back unchanged.
TEST(WindowsVersion, DarkTitleBarRequestGivesTheWindowManagersRefusalBack) {
    EXPECT_FALSE(
        RequestDarkTitleBar({10, 0, 19045}, false, [](std::int32_t, std::int32_t) { return false; }));
}

} // namespace
} // namespace qfw
