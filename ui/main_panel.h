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
    static void RegisterWindowClass();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    Fundamentals& fundamentals_;
    HWND window_ = nullptr;
};

} // namespace qfw::ui
