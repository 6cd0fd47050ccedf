/*
 * Runs a thread's message queue in three ways: until the quit message, while a condition holds, or
 * until the queue is empty. The two blocking loops pass messages through Dispatch, which tries the
 * Enter key, then dialog navigation, then plain dispatch. RunMessageLoop consumes WM_QUIT, while
 * the other two post it again with its exit code for an outer loop.
 */
#include "message_loop.h"

namespace qfw::ui {
namespace {

// Our buttons draw themselves, and the dialog manager gives Enter only to push buttons and to the
// default id: an owner-drawn button with the focus is pressed here instead.
bool PressFocusedButtonOnEnter(HWND window, const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN)
        return false;
    const HWND focus = ::GetFocus();
    if (focus == nullptr || !::IsChild(window, focus))
        return false;
    wchar_t className[16] = {};
    ::GetClassNameW(focus, className, static_cast<int>(std::size(className)));
    // The low style bits mean a button type only for the Button class, so the class name is
    // checked along with them.
    const auto kind = ::GetWindowLongPtrW(focus, GWL_STYLE) & BS_TYPEMASK;
    if (::lstrcmpiW(className, L"Button") != 0 || kind != BS_OWNERDRAW)
        return false;
    ::SendMessageW(focus, BM_CLICK, 0, 0);
    return true;
}

void Dispatch(HWND window, MSG& message) {
    if (::IsWindow(window)) {
        if (PressFocusedButtonOnEnter(window, message) || ::IsDialogMessageW(window, &message))
            return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

} // namespace

void RunMessageLoop(HWND window) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(window, message);
}

bool RunModalLoop(HWND window, const std::function<bool()>& open) {
    MSG message;
    // Tested before each wait, so a handler that closes the window ends the loop without another
    // message having to arrive.
    while (open()) {
        const BOOL result = ::GetMessageW(&message, nullptr, 0, 0);
        if (result == -1)
            return false;
        if (result == 0) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        Dispatch(window, message);
    }
    return true;
}

void PumpPendingMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace qfw::ui
