#pragma once

#include "fundamentals.h"

#include <windows.h>

#include <exception>
#include <string>

namespace qfw::ui {

// The window procedure of a class whose object owns its window: the object arrives with
// WM_NCCREATE, and every later message goes to its HandleMessage. Nothing escapes a window
// procedure: a failure is logged and the message counts as handled.
// The owner befriends this template and has `window_`, `fundamentals_` and HandleMessage.
template <typename Owner>
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        owner->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    }
    auto* owner = reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    try {
        return owner->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        owner->fundamentals_.WriteLog(std::string("ERROR: ") + error.what());
    } catch (...) {
        owner->fundamentals_.WriteLog("ERROR: unknown failure in a window");
    }
    return 0;
}

} // namespace qfw::ui
