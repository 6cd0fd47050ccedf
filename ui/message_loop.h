#pragma once

#include <windows.h>

#include <functional>

namespace qfw::ui {

// The program's one message loop. Keyboard navigation (Tab, the arrow keys) goes to `window`, and
// Enter presses its focused button, as on every Windows button. It ends on the quit message that
// the window's WM_DESTROY posts, so that the message is taken here and does not end the next loop
// of this thread (a hint, the next dialog) at once.
void RunMessageLoop(HWND window);

// Shows a window of ours (a BaseWindow) and runs the loop above with it as the main window; an
// error that ended the window goes on to the caller once the loop is over.
template <typename Window> void RunAsMainWindow(Window& window) {
    ::ShowWindow(window.Handle(), SW_SHOW);
    RunMessageLoop(window.Handle());
    window.RethrowFailure();
}

// The same loop for a modal window: it runs while `open()` holds. A quit message met meanwhile
// ends it too, and is posted again for the loop below; the result then is false.
bool RunModalLoop(HWND window, const std::function<bool()>& open);

// Dispatches every message that is waiting for the calling thread, without blocking. A quit
// message met here is posted again, so that the loop that owns it still sees it.
void PumpPendingMessages();

} // namespace qfw::ui
