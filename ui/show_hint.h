#pragma once

#include "theme.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qfw {
class Fundamentals;
}

namespace qfw::ui {

// The system's one message box: title, one-line message and an OK button, top-most, centred,
// its width fitted to the message.
class ShowHint {
  public:
    // Reads the hint's title and message from the Fundamentals hand-over, and the language.
    explicit ShowHint(Fundamentals& fundamentals);
    ShowHint(const ShowHint&) = delete;
    ShowHint& operator=(const ShowHint&) = delete;
    ~ShowHint();

    // Modal on the calling thread, with no owner window; returns when the dialog has closed.
    void ShowDialog();
    HWND Handle() const { return window_; }

  private:
    enum ControlId : int { kHintId = 100, kButtonMiddleOkId = IDOK, kPictureBoxId = 101 };

    template <typename Owner> friend LRESULT CALLBACK OwnerWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void InitializeComponent();
    void SetHintText(const std::wstring& text);
    void OnHintTextChanged();
    void CentreOnScreen();
    void DisableOtherWindowsOfThread();
    void EnableOtherWindowsOfThread();
    void Close();

    // The scale of the screen against the 96-DPI design, as the latest dialog measured it.
    static inline std::atomic<double> dpiScale_{1.0};

    Fundamentals& fundamentals_;
    HWND window_ = nullptr;
    bool destroyed_ = false;
    std::unique_ptr<ThemedLayout> layout_;
    HWND hint_ = nullptr;
    HWND buttonMiddleOk_ = nullptr;
    HWND pictureBox1_ = nullptr;
    std::vector<HWND> disabledWindows_;
};

} // namespace qfw::ui
