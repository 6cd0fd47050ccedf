#include "main_panel.h"

#include "fundamentals.h"
#include "text.h"
#include "theme.h"

namespace qfw::ui {
namespace {

constexpr wchar_t kClassName[] = L"QuorvelFilterWheelMainPanel";

} // namespace

MainPanel::MainPanel(Fundamentals& fundamentals, ErrorSink errors)
    : BaseWindow(std::move(errors)), fundamentals_(fundamentals) {
    RegisterThemedWindowClass(kClassName, &WindowProc);
    const std::wstring title = L"Quorvel Filter Wheel " + win::Utf8ToWide(fundamentals_.state.versionText);
    Create(kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 0, CW_USEDEFAULT, CW_USEDEFAULT, 350, 230);
}

LRESULT MainPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        OnClosed();
        return 0;
    default:
        return DefaultHandling(message, wParam, lParam);
    }
}

void MainPanel::OnClosed() {
    fundamentals_.state.shuttingDown = true;
    ::PostQuitMessage(0);
}

} // namespace qfw::ui
