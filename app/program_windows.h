#pragma once

#include "window_host.h"

namespace qfw::app {

// The server core's windows: the real ones.
class ProgramWindows final : public WindowHost {
  public:
    void RunPortSettings(Fundamentals& fundamentals) override;
    void RunMainWindow(Fundamentals& fundamentals) override;
    void ShowHint(Fundamentals& fundamentals, const std::string& title, const std::string& message) override;
    void PumpPendingMessages() override;
};

} // namespace qfw::app
