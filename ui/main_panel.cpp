#include "main_panel.h"

#include "fundamentals.h"
#include "text.h"

#include <stdexcept>

namespace qfw::ui {
namespace {

constexpr wchar_t kClassName[] = L"QuorvelFilterWheelMainPanel";

} // namespace

void MainPanel::RegisterWindowClass() {
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &MainPanel::WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClassName;
        return ::RegisterClassExW(&wc);
    }();
    if (registered == 0)
        throw std::runtime_error("the main window class cannot be registered");
}

MainPanel::MainPanel(Fundamentals& fundamentals) : fundamentals_(fundamentals) {
    RegisterWindowClass();
    const std::wstring title = L"Quorvel Filter Wheel " + win::Utf8ToWide(fundamentals_.state.versionText);
    window_ = ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 350, 230, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr)
        throw std::runtime_error("the main window cannot be created");
}

MainPanel::~MainPanel() {
    if (window_ != nullptr && ::IsWindow(window_))
        ::DestroyWindow(window_);
}

LRESULT CALLBACK MainPanel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainPanel*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_DESTROY && self != nullptr) {
        self->fundamentals_.state.shuttingDown = true;
        self->window_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace qfw::ui
