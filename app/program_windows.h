#pragma once

#include "window_host.h"

#include <memory>

namespace qfw::ui {
struct MainPanelClass;
}

namespace qfw::app {

// The server core's windows: the real ones.
class ProgramWindows final : public WindowHost {
  public:
    ProgramWindows();
    ~ProgramWindows() override;

    void RunPortSettings(Fundamentals& fundamentals) override;
    void RunMainWindow(Fundamentals& fundamentals) override;
    void ShowHint(Fundamentals& fundamentals, const std::string& title, const std::string& message) override;
    void PumpPendingMessages() override;

  private:
    // Made with the first main window; it outlives each of them, as the shared queue must.
    std::unique_ptr<ui::MainPanelClass> mainPanelClass_;
};

} // namespace qfw::app
