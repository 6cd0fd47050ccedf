#include "message_loop.h"

namespace qfw::ui {

void RunMessageLoop(HWND window) {
    // Ends on the quit message that the window's WM_DESTROY posts, so that it is taken here and
    // does not end the next loop of this thread (a hint, the next dialog) at once.
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!::IsWindow(window) || !::IsDialogMessageW(window, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void PumpPendingMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

} // namespace qfw::ui
