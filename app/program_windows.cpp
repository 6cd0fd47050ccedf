/*
 * Opens the windows the server core asks for, each as a local object of one call whose failures go
 * to the log. What successive main panels share is held in a member instead.
 */
#include "program_windows.h"

#include "fundamentals.h"
#include "main_panel.h"
#include "message_loop.h"
#include "port_settings.h"
#include "show_hint.h"

namespace qfw::app {
namespace {

// A window's failures go to the log.
ui::ErrorSink LogOf(Fundamentals& fundamentals) {
    // The sink holds a reference, so it must not be called after fundamentals is gone.
    return [&fundamentals](const std::string& line) { fundamentals.WriteLog(line); };
}

} // namespace

void ProgramWindows::RunPortSettings(Fundamentals& fundamentals) {
    ui::PortSettings dialog(fundamentals, LogOf(fundamentals));
    ui::RunAsMainWindow(dialog);
}

// Defaulted here because unique_ptr needs the complete MainPanelClass to delete it.
ProgramWindows::ProgramWindows() = default;
ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::RunMainWindow(Fundamentals& fundamentals) {
    // Only the first call builds the class, with its own fundamentals; later calls reuse it.
    if (!mainPanelClass_)
        mainPanelClass_ = std::make_unique<ui::MainPanelClass>(fundamentals);
    ui::MainPanel panel(fundamentals, *mainPanelClass_, LogOf(fundamentals));
    ui::RunAsMainWindow(panel);
}

void ProgramWindows::ShowHint(Fundamentals& fundamentals, const std::string& title,
                              const std::string& message) {
    ui::ShowHint dialog(title, message, fundamentals.state.language, LogOf(fundamentals));
    dialog.ShowDialog();
}

void ProgramWindows::PumpPendingMessages() {
    ui::PumpPendingMessages();
}

} // namespace qfw::app
