#pragma once

#include "base_window.h"

#include <windows.h>

namespace qfw {
class Fundamentals;
}

namespace qfw::ui {

// The main window. Its closed handler sets shuttingDown.
class MainPanel : public BaseWindow<MainPanel> {
  public:
    MainPanel(Fundamentals& fundamentals, ErrorSink errors);

  private:
    friend class BaseWindow<MainPanel>;
    void OnCreate() {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnClosed();

    Fundamentals& fundamentals_;
};

} // namespace qfw::ui
