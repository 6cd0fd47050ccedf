#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qfw::ui {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The full bounds of a screen in virtual-screen coordinates.
struct ScreenBounds {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The place of a window as read back from its two stored values.
struct StoredPlace {
    // The parsed values; 0 for a value that is missing or does not parse.
    Point place;
    // Both values parsed and lie within the screen's size.
    bool usable = false;
};

// Reads a stored place: both texts must parse as 32-bit decimals and satisfy 0 <= x <= width and
// 0 <= y <= height of the screen (limits inclusive). The screen's origin is deliberately not
// added, so on a screen that does not start at 0,0 the test is against its size alone.
StoredPlace ReadStoredPlace(std::wstring_view xText, std::wstring_view yText, const ScreenBounds& screen);

// Remembers where a window is and when its place must be saved again. Moves count only after the
// stored place has been restored, so the place of the previous run survives until it was read;
// the first save after the restore always happens, later ones only when the place changed.
class PlaceTracker {
  public:
    // The window is shown: `restored` becomes the recorded place and tracking starts.
    void Restored(Point restored);
    // The window moved; ignored before the restore.
    void Moved(Point place);
    // The place to write now, if any; the caller writes it and then calls Saved with it.
    std::optional<Point> PlaceToSave() const;
    void Saved(Point place);

    bool Tracking() const { return tracking_; }
    Point Recorded() const { return recorded_; }

  private:
    static constexpr std::int32_t kNeverSaved = 2147483647;
    bool tracking_ = false;
    Point recorded_;
    Point lastSaved_{kNeverSaved, kNeverSaved};
};

} // namespace qfw::ui
