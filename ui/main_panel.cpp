#include "main_panel.h"

#include "fundamentals.h"
#include "text.h"
#include "theme.h"
#include "window_proc.h"

#include <utility>

namespace qfw::ui {
namespace {

constexpr wchar_t kClassName[] = L"QuorvelFilterWheelMainPanel";

} // namespace

MainPanel::MainPanel(Fundamentals& fundamentals) : fundamentals_(fundamentals) {
    RegisterThemedWindowClass(kClassName, &OwnerWindowProc<MainPanel>);
    const std::wstring title = L"Quorvel Filter Wheel " + win::Utf8ToWide(fundamentals_.state.versionText);
    if (::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                          350, 230, nullptr, nullptr, ::GetModuleHandleW(nullptr), this) == nullptr)
        throw std::runtime_error("the main window cannot be created");
}

MainPanel::~MainPanel() {
    if (window_ != nullptr)
        ::DestroyWindow(window_);
}

LRESULT MainPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        fundamentals_.state.shuttingDown = true;
        ::PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        {
            HWND gone = std::exchange(window_, nullptr);
            return ::DefWindowProcW(gone, message, wParam, lParam);
        }
    default:
        return ::DefWindowProcW(window_, message, wParam, lParam);
    }
}

} // namespace qfw::ui
