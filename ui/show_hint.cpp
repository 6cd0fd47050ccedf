/*
 * Shows a top-most message window and holds the caller until it closes. Creation lays out the
 * controls at design size, measures the screen scale from the hidden picture box, then sets the
 * text, which fits the window's width and moves the button. ShowDialog then centres the finished
 * window, disables the thread's other visible windows and runs a modal loop until the handle is
 * null. The button and WM_CLOSE both end in Close, which enables those windows before destroying
 * this one.
 */
#include "show_hint.h"

#include "control_ids.h"
#include "fundamentals.h"
#include "hint_layout.h"
#include "message_loop.h"
#include "text.h"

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
// The button is the dialog's OK, so that the dialog manager presses it on Enter too.
static_assert(control_id::kShowHintButtonOk == IDOK);

// GetWindowRect answers in screen coordinates; both corners are mapped to the parent's client
// area, which is what PlaceInPixels works in.
RECT ClientRectOf(HWND control) {
    RECT bounds{};
    ::GetWindowRect(control, &bounds);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

const wchar_t* ButtonText(Language language) {
    // A language without a text keeps the caption the button was created with.
    return InLanguage<const wchar_t*>(language, L"OK", L"确定").value_or(kDesignButtonText);
}

} // namespace

ShowHint::ShowHint(std::string title, std::string message, Language language, ErrorSink errors)
    : BaseWindow(std::move(errors)), title_(std::move(title)), message_(std::move(message)),
      language_(language) {
    RegisterThemedWindowClass(kClassName, &WindowProc);
    Create(kClassName, kDesignTitle, kStyle, kThemedWindowExStyle | WS_EX_TOPMOST);
}

void ShowHint::OnCreate() {
    InitializeComponent();
    RECT box{};
    ::GetWindowRect(pictureBox1_, &box);
    // A box measured at 150 pixels gives 150 / 100 = 1.5. This comes before SetHintText, whose
    // fitting reads the scale.
    dpiScale_ = static_cast<double>(box.bottom - box.top) / kPictureBoxDesignHeight;
    Fundamentals::UseImmersiveDarkMode(Handle(), true);
    SetHintText(win::Utf8ToWide(message_));
    ::SetWindowTextW(Handle(), win::Utf8ToWide(title_).c_str());
    ::SetWindowTextW(buttonMiddleOk_, ButtonText(language_));
    ::ShowWindow(buttonMiddleOk_, SW_SHOWNA);
}

void ShowHint::InitializeComponent() {
    layout_ = std::make_unique<ThemedLayout>(Handle(), kDesignClientSize);
    // Created in tab order; the label takes no focus, so the button has it from the start.
    hint_ = layout_->AddLabel(control_id::kShowHintLabel, kDesignHint, {30, 30, 778, 21}, Sizing::FitText);
    buttonMiddleOk_ = layout_->AddButton(control_id::kShowHintButtonOk, kDesignButtonText, {360, 80, 90, 30});
    pictureBox1_ = layout_->AddPictureBox(control_id::kShowHintPictureBox, {50, 100, 100, 100}, false);
}

void ShowHint::SetHintText(const std::wstring& text) {
    if (text == WindowText(hint_))
        return;
    ::SetWindowTextW(hint_, text.c_str());
    OnHintTextChanged();
}

void ShowHint::OnHintTextChanged() {
    layout_->TextChanged(hint_);
    // Read once, because all hints share the value and one on another thread may change it between
    // the two calculations below.
    const double scale = dpiScale_;
    const int textWidth = layout_->MeasureTextWidth(WindowText(hint_).c_str());

    RECT outer{};
    ::GetWindowRect(Handle(), &outer);
    ::SetWindowPos(Handle(), nullptr, 0, 0, HintOuterWidth(scale, textWidth), outer.bottom - outer.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetWindowRect(Handle(), &outer);

    RECT button = ClientRectOf(buttonMiddleOk_);
    // Based on the width the window really got, which the system may have limited, rather than on
    // the one requested.
    const int left = HintButtonLeft(scale, outer.right - outer.left);
    layout_->PlaceInPixels(buttonMiddleOk_,
                           {left, button.top, left + (button.right - button.left), button.bottom});
}

void ShowHint::ShowDialog() {
    CentreOnScreen();
    DisableOtherWindowsOfThread();
    ::ShowWindow(Handle(), SW_SHOWNORMAL);
    ::SetForegroundWindow(Handle());
    // A request to end the thread closes the hint; the loop below this one then sees it.
    if (!RunModalLoop(Handle(), [this] { return Handle() != nullptr; }))
        Close();
    // Does nothing after Close, which has emptied the list; it matters when the window was
    // destroyed some other way. It precedes the rethrow so that an error does not leave windows
    // disabled.
    EnableOtherWindowsOfThread();
    RethrowFailure();
}

void ShowHint::CentreOnScreen() {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    RECT outer{};
    ::GetWindowRect(Handle(), &outer);
    // In a 1920 x 1040 work area at the origin, an 820 x 160 window goes to (1920 - 820) / 2 = 550
    // and (1040 - 160) / 2 = 440.
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    ::SetWindowPos(Handle(), nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowHint::DisableOtherWindowsOfThread() {
    // Modal without an owner: every other window of this thread waits until the hint is closed.
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            auto& self = *reinterpret_cast<ShowHint*>(context);
            // Windows already disabled are left out, so that closing the hint does not enable what
            // something else had disabled.
            if (window != self.Handle() && ::IsWindowVisible(window) && ::IsWindowEnabled(window))
                self.disabledWindows_.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
    for (HWND window : disabledWindows_)
        ::EnableWindow(window, FALSE);
}

void ShowHint::EnableOtherWindowsOfThread() {
    for (HWND window : disabledWindows_) {
        // A window may have been destroyed while the hint was open.
        if (::IsWindow(window))
            ::EnableWindow(window, TRUE);
    }
    disabledWindows_.clear();
}

void ShowHint::Close() {
    if (Handle() == nullptr)
        return;
    // Enabled before the hint goes, so that the activation returns to the window below it.
    EnableOtherWindowsOfThread();
    Destroy();
}

LRESULT ShowHint::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (layout_) {
        if (const std::optional<LRESULT> handled = layout_->HandleMessage(message, wParam, lParam))
            return *handled;
    }
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == control_id::kShowHintButtonOk && HIWORD(wParam) == BN_CLICKED) {
            Close();
            return 0;
        }
        break;
    // Handled here rather than by default, so that the other windows are enabled before this one
    // is destroyed.
    case WM_CLOSE:
        Close();
        return 0;
    default:
        break;
    }
    return DefaultHandling(message, wParam, lParam);
}

} // namespace qfw::ui
