#include "message_loop.h"

namespace qfw::ui {

void RunMessageLoop(HWND window) {
    MSG msg;
    while (::IsWindow(window)) {
        const BOOL result = ::GetMessageW(&msg, nullptr, 0, 0);
        if (result == 0 || result == -1)
            break;
        if (!::IsDialogMessageW(window, &msg)) {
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
