#pragma once

#include "window_place.h"

#include <windows.h>

#include <optional>
#include <string>

namespace qfw {
class Fundamentals;
}

namespace qfw::ui {

// Keeps a top-level window's place in its two stored values: restores it when the window is
// first shown, records its moves from then on, and writes it when it has changed.
class WindowPlaceKeeper {
  public:
    WindowPlaceKeeper(Fundamentals& fundamentals, std::wstring xName, std::wstring yName);

    // The first show (the stored place is restored once the window is on the screen and the
    // moves of the show itself are over) and the moves; nullopt where the window's own handling
    // goes on.
    std::optional<LRESULT> HandleMessage(HWND window, UINT message, WPARAM wParam);
    // Writes the place when it is due: the first time after the restore, then on a change.
    void SaveIfChanged();

  private:
    // Posted to the window on its first show; our windows number their own messages below it.
    static constexpr UINT kShownMessage = WM_APP + 0x100;

    void Restore(HWND window);
    void Moved(HWND window);

    Fundamentals& fundamentals_;
    std::wstring xName_;
    std::wstring yName_;
    bool shown_ = false;
    PlaceTracker tracker_;
};

} // namespace qfw::ui
