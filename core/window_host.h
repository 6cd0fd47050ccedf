#pragma once

#include <string>

namespace qfw {

class Fundamentals;

// The windows as the server core reaches them. The program's entry gives the real ones; tests give
// their own.
class WindowHost {
  public:
    virtual ~WindowHost() = default;
    // The connection settings dialog, as the main window of a message loop of its own; returns
    // when it has closed.
    virtual void RunPortSettings(Fundamentals& fundamentals) = 0;
    // The main window and its message loop; returns when it has closed.
    virtual void RunMainWindow(Fundamentals& fundamentals) = 0;
    // The hint dialog, modal on the calling thread; returns when it has closed.
    virtual void ShowHint(Fundamentals& fundamentals, const std::string& title,
                          const std::string& message) = 0;
    // Dispatches the window messages waiting for the calling thread, without blocking.
    virtual void PumpPendingMessages() = 0;
};

} // namespace qfw
