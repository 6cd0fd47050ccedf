/*
 * Runs the connection dialog on top of the registry and the shared program state. A thread-pool
 * timer ticks about every 200 ms; its tick posts a message to the dialog's thread, which saves the
 * window place and rebuilds the port list from the system's ports and the stored port. Picks of a
 * port or language are written back at once, and OK stores the port again, clears shuttingDown and
 * destroys the window. Refreshing pauses while the port list is open, and destruction closes the
 * timer before posting the quit message.
 */
#include "port_settings.h"

#include "control_ids.h"
#include "decimal.h"
#include "fundamentals.h"
#include "port_list.h"
#include "serial_ports.h"
#include "text.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace qfw::ui {
namespace {

constexpr wchar_t kClassName[] = L"PortSettings";
constexpr SIZE kDesignClientSize{524, 261};
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr wchar_t kDesignTitle[] = L"Quorvel Filter Wheel X.Y Connection Settings";
constexpr UINT kRefreshMessage = WM_APP + 1;
// One-shot: each tick arms the next one, so ticks never overlap.
constexpr std::chrono::milliseconds kTickDue{200};
constexpr int kPortListVisibleItems = 8;

} // namespace

PortSettings::PortSettings(Fundamentals& fundamentals, ErrorSink errors)
    : BaseWindow(std::move(errors)), fundamentals_(fundamentals),
      place_(fundamentals, L"FormPortSettingsX", L"FormPortSettingsY") {
    RegisterThemedWindowClass(kClassName, &WindowProc);
    Create(kClassName, kDesignTitle, kStyle, kThemedWindowExStyle);
}

void PortSettings::OnCreate() {
    InitializeComponent();
    Fundamentals::UseImmersiveDarkMode(Handle(), true);
    listRefreshEnabled_ = true;
    RefreshPortListNow();
    ::SendMessageW(comboBoxLanguage_, CB_SETCURSEL,
                   static_cast<WPARAM>(IndexOf(fundamentals_.state.language)), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand to set the title and
    // the radio button's caption; selectedLanguage_ is still -1 here, so the call is not taken for
    // a repeat.
    OnLanguageSelected();
    ::SendMessageW(radioButtonCom_, BM_SETCHECK, BST_CHECKED, 0);
    OnRadioComChecked();
    portListTimer_ = std::make_unique<win::ThreadpoolTimer>([this] { PortListTimerElapsed(); });
    portListTimer_->Arm(kTickDue);
    constructed_ = true;
}

void PortSettings::InitializeComponent() {
    layout_ = std::make_unique<ThemedLayout>(Handle(), kDesignClientSize);
    // Created in tab order: the transport choice, its port list, the language, OK.
    radioButtonCom_ = layout_->AddRadioButton(control_id::kPortSettingsRadioCom, L"RS-232 / USB Port",
                                              {20, 20, 155, 25}, Sizing::FitText);
    comboBoxCom_ = layout_->AddDropDownList(control_id::kPortSettingsComboCom, {190, 19, 140, 29},
                                            kPortListVisibleItems);
    comboBoxLanguage_ = layout_->AddLanguageList(control_id::kPortSettingsComboLanguage, {60, 210, 94, 29});
    buttonPortOk_ = layout_->AddButton(control_id::kPortSettingsButtonOk, L"OK", {230, 210, 70, 32});
}

// ---- the port list ----------------------------------------------------------------------------

void PortSettings::PortListTimerElapsed() {
    if (listRefreshEnabled_)
        RefreshPortList();
    // Armed again even while refreshing is paused, otherwise the list would never resume after it
    // had been opened once.
    portListTimer_->Arm(kTickDue);
}

// Runs twice for one tick: first on the pool thread, where it only posts kRefreshMessage, then
// from that message's handler on the dialog's thread, where it goes on to the rebuild.
void PortSettings::RefreshPortList() {
    if (::GetWindowThreadProcessId(Handle(), nullptr) != ::GetCurrentThreadId()) {
        // Only the dialog's own thread touches its controls; a failed post (the window is
        // gone) simply runs no refresh.
        ::PostMessageW(Handle(), kRefreshMessage, 0, 0);
        return;
    }
    RefreshPortListNow();
}

void PortSettings::RefreshPortListNow() {
    // The registry writes below wait for their read-back while dispatching messages, which can
    // bring in a refresh that was posted meanwhile; the next tick covers it.
    if (refreshing_)
        return;
    refreshing_ = true;
    // Clears the flag on an exception too; left set, it would block later refreshes.
    win::ScopeExit done([this] { refreshing_ = false; });
    place_.SaveIfChanged();
    RebuildPortList();
}

// The selection comes from the stored port, not from what the box shows, so a pick that is not
// written to the registry is lost at the next rebuild.
void PortSettings::RebuildPortList() {
    portNames_ = win::SerialPortNames();
    const PortListView view =
        BuildPortList(portNames_, fundamentals_.state.language,
                      fundamentals_.ReadRegistry(Key::Product, L"CommunicationCOMPort"));
    // Rebuilt five times a second: drawn once when complete, not entry by entry.
    ::SendMessageW(comboBoxCom_, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(comboBoxCom_, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : view.entries)
        ::SendMessageW(comboBoxCom_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    ::SendMessageW(comboBoxCom_, CB_SETCURSEL, view.selected, 0);
    ::SendMessageW(comboBoxCom_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(comboBoxCom_, nullptr, TRUE);
}

std::optional<std::wstring> PortSettings::SelectedPortEntry() const {
    const auto selected = ::SendMessageW(comboBoxCom_, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return std::nullopt;
    return ComboEntryText(comboBoxCom_, static_cast<int>(selected));
}

// A rebuild would empty and refill the list while the user is choosing from it, so ticks skip the
// refresh until the list closes.
void PortSettings::OnPortListDropDown() {
    listRefreshEnabled_ = false;
}

void PortSettings::OnPortListClosed() {
    // Refreshing resumes after the write, also when the write throws. A refresh let in during the
    // write could still read the old port and select it again.
    win::ScopeExit resume([this] { listRefreshEnabled_ = true; });
    if (const std::optional<std::wstring> entry = SelectedPortEntry())
        fundamentals_.WriteRegistry(Key::Product, L"CommunicationCOMPort", PortToStore(*entry));
}

// ---- OK, language, transport ------------------------------------------------------------------

void PortSettings::OnOk() {
    // OK with no entry selected stores automatic detection, whereas closing the list without a
    // selection writes nothing.
    const std::optional<std::wstring> entry = SelectedPortEntry();
    fundamentals_.WriteRegistry(Key::Product, L"CommunicationCOMPort",
                                PortToStore(entry ? std::optional<std::wstring_view>(*entry) : std::nullopt));
    // Cleared before the window goes; closing the dialog another way leaves the flag as it was.
    fundamentals_.state.shuttingDown = false;
    Destroy();
}

void PortSettings::OnLanguageSelected() {
    const auto selected = static_cast<int>(::SendMessageW(comboBoxLanguage_, CB_GETCURSEL, 0, 0));
    const std::optional<Language> language = LanguageFromIndex(selected);
    // One pick can bring both CBN_SELCHANGE and CBN_CLOSEUP; the second finds the index unchanged
    // and stops here, so the registry is written once.
    if (!language || selected == selectedLanguage_)
        return;
    // Recorded before the registry write, which dispatches messages, so that a notification
    // arriving meanwhile counts as a repeat.
    selectedLanguage_ = selected;
    fundamentals_.state.language = *language;
    fundamentals_.WriteRegistry(Key::Shared, L"Language", FormatDecimalWide(selected));
    const std::wstring version = win::Utf8ToWide(fundamentals_.state.versionText);
    const std::wstring title =
        *InLanguage<std::wstring>(*language, L"Quorvel Filter Wheel " + version + L" Connection Settings",
                                  L"昆维滤镜轮 " + version + L" 连接设定");
    ::SetWindowTextW(Handle(), title.c_str());
    // SetText also refits the radio button, whose width follows its caption.
    layout_->SetText(radioButtonCom_,
                     *InLanguage<std::wstring>(*language, L"RS-232 / USB Port", L"RS-232 / USB接口"));
}

void PortSettings::OnRadioComChecked() {
    if (::SendMessageW(radioButtonCom_, BM_GETCHECK, 0, 0) == BST_CHECKED)
        ::ShowWindow(comboBoxCom_, SW_SHOW);
}

// ---- place and closing ------------------------------------------------------------------------

void PortSettings::OnClosed() noexcept {
    // Null when the window goes before OnCreate has reached the timer.
    if (portListTimer_)
        portListTimer_->Close();
}

// ---- messages ---------------------------------------------------------------------------------

LRESULT PortSettings::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages already arrive while the window is being created, before InitializeComponent has
    // made the layout.
    if (layout_) {
        if (const std::optional<LRESULT> handled = layout_->HandleMessage(message, wParam, lParam))
            return *handled;
    }
    if (const std::optional<LRESULT> handled = place_.HandleMessage(Handle(), message, wParam))
        return *handled;
    switch (message) {
    case kRefreshMessage:
        // Checked again because the list may have been opened after the tick posted this message.
        if (listRefreshEnabled_)
            RefreshPortList();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DESTROY:
        OnClosed();
        // Only a finished dialog has a message loop of its own waiting for it.
        if (constructed_)
            ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefaultHandling(message, wParam, lParam);
}

void PortSettings::OnCommand(int id, int notification) {
    switch (id) {
    case control_id::kPortSettingsComboCom:
        if (notification == CBN_DROPDOWN)
            OnPortListDropDown();
        else if (notification == CBN_CLOSEUP)
            OnPortListClosed();
        break;
    case control_id::kPortSettingsComboLanguage:
        // A pick in the open list may reach us as a selection change or only with the close.
        if (notification == CBN_SELCHANGE || notification == CBN_CLOSEUP)
            OnLanguageSelected();
        break;
    case control_id::kPortSettingsButtonOk:
        if (notification == BN_CLICKED)
            OnOk();
        break;
    case control_id::kPortSettingsRadioCom:
        if (notification == BN_CLICKED)
            OnRadioComChecked();
        break;
    default:
        break;
    }
}

} // namespace qfw::ui
