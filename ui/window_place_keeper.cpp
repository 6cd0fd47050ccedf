#include "window_place_keeper.h"

#include "decimal.h"
#include "fundamentals.h"
#include "text.h"

#include <utility>

namespace qfw::ui {
WindowPlaceKeeper::WindowPlaceKeeper(Fundamentals& fundamentals, std::wstring xName, std::wstring yName)
    : fundamentals_(fundamentals), xName_(std::move(xName)), yName_(std::move(yName)) {}

std::optional<LRESULT> WindowPlaceKeeper::HandleMessage(HWND window, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam != FALSE && !shown_) {
            shown_ = true;
            ::PostMessageW(window, kShownMessage, 0, 0);
        }
        return std::nullopt;
    case kShownMessage:
        Restore(window);
        return 0;
    case WM_MOVE:
        Moved(window);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The screen's full bounds, its origin not added: see ReadStoredPlace.
void WindowPlaceKeeper::Restore(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& bounds = monitor.rcMonitor;
    const StoredPlace stored = ReadStoredPlace(
        fundamentals_.ReadRegistry(Key::Product, xName_), fundamentals_.ReadRegistry(Key::Product, yName_),
        {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top});
    if (stored.usable)
        ::SetWindowPos(window, nullptr, stored.place.x, stored.place.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    tracker_.Restored(stored.place);
}

void WindowPlaceKeeper::Moved(HWND window) {
    if (!tracker_.Tracking())
        return;
    RECT outer{};
    ::GetWindowRect(window, &outer);
    tracker_.Moved({outer.left, outer.top});
}

void WindowPlaceKeeper::SaveIfChanged() {
    const std::optional<Point> place = tracker_.PlaceToSave();
    if (!place)
        return;
    fundamentals_.WriteRegistry(Key::Product, xName_, FormatDecimalWide(place->x));
    fundamentals_.WriteRegistry(Key::Product, yName_, FormatDecimalWide(place->y));
    tracker_.Saved(*place);
}

} // namespace qfw::ui
