#pragma once

#include <windows.h>

namespace qfw {
class Fundamentals;
}

namespace qfw::ui {

// The main window. Its closed handler sets shuttingDown.
class MainPanel {
  public:
    explicit MainPanel(Fundamentals& fundamentals);
    MainPanel(const MainPanel&) = delete;
    MainPanel& operator=(const MainPanel&) = delete;
    ~MainPanel();

    HWND Handle() const { return window_; }

  private:
    template <typename Owner> friend LRESULT CALLBACK OwnerWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    Fundamentals& fundamentals_;
    HWND window_ = nullptr;
};

} // namespace qfw::ui
