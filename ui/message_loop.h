#pragma once

#include <windows.h>

namespace qfw::ui {

// Runs the calling thread's message loop with `window` as its main window, until the quit
// message that the window's WM_DESTROY posts.
void RunMessageLoop(HWND window);

// Dispatches every message that is waiting for the calling thread, without blocking. A quit
// message met here is posted again, so that the loop that owns it still sees it.
void PumpPendingMessages();

} // namespace qfw::ui
