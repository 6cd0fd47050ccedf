#include "show_hint.h"

#include "fundamentals.h"
#include "hint_layout.h"
#include "text.h"
#include "window_proc.h"

#include <exception>
#include <string>

namespace qfw::ui {
namespace {

constexpr wchar_t kClassName[] = L"ShowHint";
constexpr SIZE kDesignClientSize{804, 121};
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr wchar_t kDesignTitle[] = L"Error Message / 错误信息";
constexpr wchar_t kDesignHint[] = L"Supported Quorvel filter wheel detected, but the firmware is outdated. "
                                  L"Please update to the latest firmware first.";
constexpr wchar_t kDesignButtonText[] = L"确定 (99)";
constexpr double kPictureBoxDesignHeight = 100.0;

RECT ClientRectOf(HWND control) {
    RECT bounds{};
    ::GetWindowRect(control, &bounds);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

const wchar_t* ButtonText(std::int32_t language) {
    switch (language) {
    case 0:
        return L"OK";
    case 1:
        return L"确定";
    default:
        return kDesignButtonText;
    }
}

} // namespace

ShowHint::ShowHint(Fundamentals& fundamentals) : fundamentals_(fundamentals) {
    RegisterThemedWindowClass(kClassName, &OwnerWindowProc<ShowHint>);
    window_ = CreateThemedWindow(kClassName, kDesignTitle, kStyle, WS_EX_TOPMOST, this);
    try {
        InitializeComponent();
        RECT box{};
        ::GetWindowRect(pictureBox1_, &box);
        dpiScale_ = static_cast<double>(box.bottom - box.top) / kPictureBoxDesignHeight;
        Fundamentals::UseImmersiveDarkMode(window_, true);
        const Fundamentals::HintHandOver& handOver = fundamentals_.Hint();
        SetHintText(win::Utf8ToWide(handOver.message));
        ::SetWindowTextW(window_, win::Utf8ToWide(handOver.title).c_str());
        ::SetWindowTextW(buttonMiddleOk_, ButtonText(fundamentals_.state.language));
        ::ShowWindow(buttonMiddleOk_, SW_SHOWNA);
    } catch (...) {
        ::DestroyWindow(window_);
        throw;
    }
}

ShowHint::~ShowHint() {
    if (!destroyed_)
        ::DestroyWindow(window_);
}

void ShowHint::InitializeComponent() {
    layout_ = std::make_unique<ThemedLayout>(window_, kDesignClientSize);
    // Created in tab order; the label takes no focus, so the button has it from the start.
    hint_ = layout_->AddLabel(kHintId, kDesignHint, {30, 30, 778, 21}, Sizing::FitText);
    buttonMiddleOk_ = layout_->AddButton(kButtonMiddleOkId, kDesignButtonText, {360, 80, 90, 30});
    pictureBox1_ = layout_->AddPictureBox(kPictureBoxId, {50, 100, 100, 100}, false);
}

void ShowHint::SetHintText(const std::wstring& text) {
    if (text == WindowText(hint_))
        return;
    ::SetWindowTextW(hint_, text.c_str());
    OnHintTextChanged();
}

void ShowHint::OnHintTextChanged() {
    layout_->TextChanged(hint_);
    const double scale = dpiScale_;
    const int textWidth = layout_->MeasureTextWidth(WindowText(hint_).c_str());

    RECT outer{};
    ::GetWindowRect(window_, &outer);
    ::SetWindowPos(window_, nullptr, 0, 0, HintOuterWidth(scale, textWidth), outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetWindowRect(window_, &outer);

    RECT button = ClientRectOf(buttonMiddleOk_);
    const int left = HintButtonLeft(scale, outer.right - outer.left);
    layout_->PlaceInPixels(buttonMiddleOk_,
                           {left, button.top, left + (button.right - button.left), button.bottom});
}

void ShowHint::ShowDialog() {
    CentreOnScreen();
    DisableOtherWindowsOfThread();
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::SetForegroundWindow(window_);

    MSG message;
    while (!destroyed_) {
        const BOOL result = ::GetMessageW(&message, nullptr, 0, 0);
        if (result == -1)
            break;
        if (result == 0) {
            // The thread is asked to end: close the hint and leave the request to the loop
            // that runs below this one.
            Close();
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!::IsDialogMessageW(window_, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    EnableOtherWindowsOfThread();
}

void ShowHint::CentreOnScreen() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    RECT outer{};
    ::GetWindowRect(window_, &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    ::SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowHint::DisableOtherWindowsOfThread() {
    // Modal without an owner: every other window of this thread waits until the hint is closed.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            auto& self = *reinterpret_cast<ShowHint*>(context);
            if (window != self.window_ && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
                self.disabledWindows_.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
    for (HWND window : disabledWindows_)
        ::EnableWindow(window, FALSE);
}

void ShowHint::EnableOtherWindowsOfThread() {
    for (HWND window : disabledWindows_) {
        if (::IsWindow(window))
            ::EnableWindow(window, TRUE);
    }
    disabledWindows_.clear();
}

void ShowHint::Close() {
    if (destroyed_)
        return;
    // Enabled before the hint goes, so that the activation returns to the window below it.
    EnableOtherWindowsOfThread();
    ::DestroyWindow(window_);
}

LRESULT ShowHint::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (layout_) {
        if (const std::optional<LRESULT> handled = layout_->HandleMessage(message, wParam, lParam))
            return *handled;
    }
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kButtonMiddleOkId && HIWORD(wParam) == BN_CLICKED) {
            Close();
            return 0;
        }
        break;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_NCDESTROY:
        destroyed_ = true;
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

} // namespace qfw::ui
