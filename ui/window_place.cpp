#include "window_place.h"

#include "decimal.h"

namespace qfw::ui {

StoredPlace ReadStoredPlace(std::wstring_view xText, std::wstring_view yText, const ScreenBounds& screen) {
    const std::optional<std::int32_t> x = ParseInt32(xText);
    const std::optional<std::int32_t> y = ParseInt32(yText);
    StoredPlace result;
    result.place = {x.value_or(0), y.value_or(0)};
    result.usable = x && y && *x >= 0 && *x <= screen.width && *y >= 0 && *y <= screen.height;
    return result;
}

void PlaceTracker::Restored(Point restored) {
    recorded_ = restored;
    tracking_ = true;
}

void PlaceTracker::Moved(Point place) {
    if (tracking_)
        recorded_ = place;
}

std::optional<Point> PlaceTracker::PlaceToSave() const {
    if (!tracking_ || recorded_ == lastSaved_)
        return std::nullopt;
    return recorded_;
}

void PlaceTracker::Saved(Point place) {
    lastSaved_ = place;
}

} // namespace qfw::ui
