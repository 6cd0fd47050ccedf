/*
 * Checks how a window's place is restored and when it is saved again. ReadStoredPlace parses two
 * texts and judges the result against the screen's size, both ends included. PlaceTracker then
 * records moves, but only once Restored has been called, and offers a place to save until Saved
 * reports that same place.
 */
#include "window_place.h"

#include <gtest/gtest.h>

#include <optional>

namespace qfw::ui {
namespace {

// A text that does not parse as a whole counts as 0 and makes the place unusable: "1e3" gives
// neither 1 nor 1000, and 2147483648, one above the 32-bit maximum, gives 0 as well.
TEST(ReadStoredPlace, AcceptsOnlyTwoParsedValuesWithinTheScreensSize) {
    const ScreenBounds primary{0, 0, 1280, 1024};
    // A second screen to the right of the first: its size is what counts, not where it lies.
    const ScreenBounds right{1920, 0, 1280, 1024};
    struct Case {
        const char* name;
        const wchar_t* x;
        const wchar_t* y;
        ScreenBounds screen;
        // Compared even when the place is unusable, so the half that did parse must still come
        // through.
        Point expectedPlace;
        bool expectedUsable;
    };
    const Case cases[] = {
        {"inside", L"100", L"200", primary, {100, 200}, true},
        {"top left corner", L"0", L"0", primary, {0, 0}, true},
        {"x equal to the width", L"1280", L"0", primary, {1280, 0}, true},
        {"y equal to the height", L"0", L"1024", primary, {0, 1024}, true},
        {"x one past the width", L"1281", L"0", primary, {1281, 0}, false},
        {"y one past the height", L"0", L"1025", primary, {0, 1025}, false},
        {"negative x", L"-5", L"10", primary, {-5, 10}, false},
        {"negative y", L"10", L"-1", primary, {10, -1}, false},
        {"x does not parse", L"abc", L"10", primary, {0, 10}, false},
        {"y does not parse", L"10", L"1e3", primary, {10, 0}, false},
        {"x missing", L"", L"10", primary, {0, 10}, false},
        {"both missing", L"", L"", primary, {0, 0}, false},
        {"white space and sign", L" +100 ", L"\t200\t", primary, {100, 200}, true},
        {"beyond 32 bits", L"2147483648", L"0", primary, {0, 0}, false},
        {"origin not added: within the size", L"1280", L"1024", right, {1280, 1024}, true},
        {"origin not added: on the screen but past its size", L"2000", L"100", right, {2000, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredPlace stored = ReadStoredPlace(c.x, c.y, c.screen);
        EXPECT_EQ(stored.place, c.expectedPlace);
        EXPECT_EQ(stored.usable, c.expectedUsable);
    }
}

// A move that comes before the restore is dropped; otherwise it could replace the stored place.
TEST(PlaceTracker, SavesNothingAndRecordsNoMoveBeforeTheRestore) {
    PlaceTracker tracker;
    tracker.Moved({300, 400});
    EXPECT_FALSE(tracker.Tracking());
    EXPECT_EQ(tracker.PlaceToSave(), std::nullopt);
    tracker.Restored({100, 200});
    EXPECT_EQ(tracker.Recorded(), (Point{100, 200}));
}

TEST(PlaceTracker, SavesOnceAfterTheRestoreAndThenOnlyWhenThePlaceChanged) {
    PlaceTracker tracker;
    tracker.Restored({0, 0});
    // The first save writes even the place of a first run (0, 0), so the next run finds it.
    ASSERT_EQ(tracker.PlaceToSave(), (Point{0, 0}));
    tracker.Saved({0, 0});
    EXPECT_EQ(tracker.PlaceToSave(), std::nullopt);

    // This move changes only y and the next one only x, so a comparison that looked at a single
    // coordinate would fail one of them.
    tracker.Moved({0, 7});
    ASSERT_EQ(tracker.PlaceToSave(), (Point{0, 7}));
    tracker.Saved({0, 7});
    tracker.Moved({8, 7});
    ASSERT_EQ(tracker.PlaceToSave(), (Point{8, 7}));
    tracker.Saved({8, 7});
    // Moving to the place just saved leaves nothing to save.
    tracker.Moved({8, 7});
    EXPECT_EQ(tracker.PlaceToSave(), std::nullopt);
}

} // namespace
} // namespace qfw::ui
