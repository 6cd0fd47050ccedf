#pragma once

#include "base_window.h"
#include "language.h"
#include "theme.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace qfw::ui {

// The system's one message box: title, one-line message and an OK button, top-most, centred,
// its width fitted to the message.
class ShowHint : public BaseWindow<ShowHint> {
  public:
    // Title and message UTF-8; the button speaks `language`.
    ShowHint(std::string title, std::string message, Language language, ErrorSink errors);

    // Modal on the calling thread, with no owner window; returns when the dialog has closed.
    void ShowDialog();

  private:
    friend class BaseWindow<ShowHint>;
    void OnCreate();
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

    const std::string title_;
    const std::string message_;
    const Language language_;
    std::unique_ptr<ThemedLayout> layout_;
    HWND hint_ = nullptr;
    HWND buttonMiddleOk_ = nullptr;
    HWND pictureBox1_ = nullptr;
    std::vector<HWND> disabledWindows_;
};

} // namespace qfw::ui
