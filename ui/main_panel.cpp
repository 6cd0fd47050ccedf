#include "main_panel.h"

#include "control_ids.h"
#include "decimal.h"
#include "fundamentals.h"
#include "main_panel_rules.h"
#include "text.h"

#include <exception>
#include <string>
#include <utility>

namespace qfw::ui {
namespace {

constexpr wchar_t kClassName[] = L"QuorvelFilterWheelMainPanel";
constexpr wchar_t kDesignTitle[] = L"Quorvel Filter Wheel XY.Z";
constexpr SIZE kDesignClientSize{334, 191};
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr std::chrono::milliseconds kUiTimerInterval{100};
constexpr std::int32_t kMoveReplyLength = 1;

// Work that other threads post to the window, one message per operation, so a post carries
// nothing that a failed post would have to free.
constexpr UINT kUpdateUiMessage = WM_APP + 1;
constexpr UINT kUpdatePositionLabelMessage = WM_APP + 2;
constexpr UINT kRestoreAndActivateMessage = WM_APP + 3;
constexpr UINT kCloseMessage = WM_APP + 4;

} // namespace

MainPanelClass::MainPanelClass(Fundamentals& fundamentals)
    : queue(fundamentals.state.shuttingDown), services(fundamentals), server(fundamentals.state, services) {}

MainPanel::MainPanel(Fundamentals& fundamentals, MainPanelClass& shared, ErrorSink errors)
    : BaseWindow(std::move(errors)), fundamentals_(fundamentals), shared_(shared),
      uiThread_(::GetCurrentThreadId()), place_(fundamentals, L"FormMainPanelX", L"FormMainPanelY") {
    RegisterThemedWindowClass(kClassName, &WindowProc);
    Create(kClassName, kDesignTitle, kStyle, kThemedWindowExStyle);
}

MainPanel::~MainPanel() {
    StopTimers();
}

// The window's own set-up, then the command bridge, then the first refresh and position poll,
// and last the two timers, so that no tick meets a half-built window.
void MainPanel::OnCreate() {
    postTarget_ = Handle();
    InitializeComponent();
    ApplyTheme();
    shared_.logoScale = 1.0;
    LoadAscomLogo();
    BuildBridge();
    StartTimers();
    constructed_ = true;
}

void MainPanel::BuildBridge() {
    shared_.queue.Build();
    ::SendMessageW(comboBoxLanguage_, CB_SETCURSEL,
                   static_cast<WPARAM>(IndexOf(fundamentals_.state.language)), 0);
    comboBoxLanguage_SelectedIndexChanged();
    shared_.server.BeginService(shared_.queue.ServerQueue(), *this);
    UpdateUi();
    if (fundamentals_.state.deviceReady)
        shared_.server.QueryPosition();
    fundamentals_.WriteRegistry(Key::Product, L"ServerReady", L"1");
    if (fundamentals_.ReadRegistry(Key::Product, L"ExternalLaunched") == L"1") {
        fundamentals_.WriteRegistry(Key::Product, L"ASCOMConnections", L"1");
        fundamentals_.WriteRegistry(Key::Product, L"ExternalLaunched", L"0");
    }
}

void MainPanel::StartTimers() {
    uiTimer_ = std::make_unique<win::ThreadpoolTimer>([this] { UiTimer_Elapsed(); });
    uiTimer_->Arm(kUiTimerInterval);
    commandTimer_ = std::make_unique<bridge::CommandTimer>(
        [this] { return shared_.server.CommandTimer_Elapsed(); },
        [this](const std::string& line) { fundamentals_.WriteLog(line); });
    commandTimer_->Start();
}

void MainPanel::EnqueueCommand(Fundamentals& fundamentals, MainPanelClass& shared, std::string_view command,
                               std::int32_t replyLength) {
    shared.queue.Enqueue(command, replyLength,
                         [&fundamentals](const std::string& line) { fundamentals.WriteLog(line); });
}

// ---- layout, theme, logo ------------------------------------------------------------------------

void MainPanel::InitializeComponent() {
    layout_ = std::make_unique<ThemedLayout>(Handle(), kDesignClientSize);
    // Created in tab order, which is also the order of the child list: the language, the logo and
    // the four labels (which take no focus), then the two buttons.
    comboBoxLanguage_ = layout_->AddLanguageList(control_id::kMainPanelComboLanguage, {205, 125, 94, 29});
    pictureBoxASCOMLogo_ =
        layout_->AddPictureBox(control_id::kMainPanelPictureBoxLogo, {251, 20, 48, 56}, true);
    labelFilterWheelPositionText_ = layout_->AddLabel(control_id::kMainPanelLabelPositionText, L"Position",
                                                      {20, 20, 65, 21}, Sizing::FitText);
    labelStatus_ =
        layout_->AddLabel(control_id::kMainPanelLabelStatus, L"Status", {20, 60, 52, 21}, Sizing::FitText);
    labelFilterWheelPositionValue_ = layout_->AddLabel(control_id::kMainPanelLabelPositionValue, L"99",
                                                       {140, 20, 28, 21}, Sizing::FitText);
    labelStatusValue_ = layout_->AddLabel(control_id::kMainPanelLabelStatusValue, L"Stopped",
                                          {140, 60, 67, 21}, Sizing::FitText);
    buttonNudgePlus_ =
        layout_->AddButton(control_id::kMainPanelButtonNudgePlus, L"+1", {20, 114, 50, 40}, true);
    buttonNudgeMinus_ =
        layout_->AddButton(control_id::kMainPanelButtonNudgeMinus, L"-1", {116, 114, 50, 40}, true);
}

// The colours themselves are the shared look's: labels and buttons answer in red on black, the
// buttons with a red frame (set by the layout), the combo box and the picture box as the layout
// left them.
void MainPanel::ApplyTheme() {
    Fundamentals::UseImmersiveDarkMode(Handle(), fundamentals_.state.darkTheme);
}

// Every failure is silent: the box keeps what it showed, and the scale its value.
void MainPanel::LoadAscomLogo() noexcept {
    try {
        RECT box{};
        ::GetClientRect(pictureBoxASCOMLogo_, &box);
        const std::wstring path = fundamentals_.resourcesFolder + L"ASCOM.png";
        win::UniqueBitmap bitmap = win::LoadStretchedImage(path, box.right - box.left, box.bottom - box.top);
        const auto previous = reinterpret_cast<HBITMAP>(::SendMessageW(
            pictureBoxASCOMLogo_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.get())));
        // The control may answer with a copy of its own that it made of the bitmap before.
        if (previous != nullptr && previous != logo_.get())
            ::DeleteObject(previous);
        logo_ = std::move(bitmap);
        shared_.logoScale = LogoScale(box.bottom - box.top);
    } catch (...) {
        // A missing or broken logo leaves the box black.
    }
}

int MainPanel::LogoBoxHeight() const {
    RECT box{};
    ::GetClientRect(pictureBoxASCOMLogo_, &box);
    return box.bottom - box.top;
}

// ---- operations of other threads ----------------------------------------------------------------

bool MainPanel::PostedFromOtherThread(UINT message) const noexcept {
    if (::GetCurrentThreadId() == uiThread_)
        return false;
    // A failed post simply runs nothing; once the window is gone nothing is posted at all (a post
    // to no window would land in the queue of the posting thread).
    if (const HWND target = postTarget_.load())
        ::PostMessageW(target, message, 0, 0);
    return true;
}

void MainPanel::UpdateUi() {
    if (!PostedFromOtherThread(kUpdateUiMessage))
        UpdateUiNow();
}

void MainPanel::UpdatePositionLabel() {
    if (!PostedFromOtherThread(kUpdatePositionLabelMessage))
        UpdatePositionLabelNow();
}

void MainPanel::RestoreAndActivate() {
    if (!PostedFromOtherThread(kRestoreAndActivateMessage))
        RestoreAndActivateNow();
}

void MainPanel::CloseFromAnyThread() {
    if (!PostedFromOtherThread(kCloseMessage))
        ::SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

// The registry writes below may dispatch messages while they wait for their read-back: a refresh
// posted meanwhile is left to the next tick.
void MainPanel::UpdateUiNow() {
    if (refreshing_)
        return;
    refreshing_ = true;
    win::ScopeExit done([this] { refreshing_ = false; });
    place_.SaveIfChanged();
    const std::wstring inMotion = fundamentals_.ReadRegistry(Key::Product, L"FilterWheelInMotion");
    if (const std::optional<std::string> status = StatusText(inMotion, fundamentals_.state.language))
        SetLabelText(labelStatusValue_, *status);
    if (LogoNeedsReload(LogoBoxHeight(), shared_.logoScale))
        LoadAscomLogo();
}

void MainPanel::UpdatePositionLabelNow() {
    SetLabelText(labelFilterWheelPositionValue_, PositionLabelText(shared_.server.FilterWheelPosition()));
}

void MainPanel::RestoreAndActivateNow() {
    ::ShowWindow(Handle(), SW_SHOWNORMAL);
    ::SetForegroundWindow(Handle());
}

void MainPanel::SetLabelText(HWND label, const std::string& text) {
    layout_->SetText(label, win::Utf8ToWide(text));
}

// ---- events ----------------------------------------------------------------------------------------

// Every close passes here, the user's and the command timer's. The warning only informs: the
// close goes on once it has been dismissed.
void MainPanel::MainPanel_FormClosing() {
    // The close goes on whatever becomes of the warning.
    win::ScopeExit close([this] { Destroy(); });
    const bool warn = ShowsQuitWarning(fundamentals_.state.restartRequested,
                                       fundamentals_.ReadRegistry(Key::Product, L"ASCOMConnections"));
    if (warn) {
        if (const std::optional<HintText> hint = QuitWarning(fundamentals_.state.language))
            ShowQuitWarning(hint->title, hint->message);
    }
}

// The warning only informs: one that cannot be shown, or fails while it is open, is logged and
// the window closes as it would have after it.
void MainPanel::ShowQuitWarning(const std::string& title, const std::string& message) noexcept {
    try {
        fundamentals_.ShowHintDialog(title, message);
    } catch (const LoggedError&) {
        // The hint's own window has logged it.
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

void MainPanel::MainPanel_FormClosed() noexcept {
    fundamentals_.state.shuttingDown = true;
    postTarget_ = nullptr;
    StopTimers();
    // The UI thread holds the pointer mutex only inside an enqueue, so this release ordinarily
    // finds nothing to give up.
    shared_.queue.TryReleaseServerMutex();
    // Only a finished window has a message loop of its own waiting for it.
    if (constructed_)
        ::PostQuitMessage(0);
}

void MainPanel::StopTimers() noexcept {
    if (commandTimer_)
        commandTimer_->Close();
    if (uiTimer_)
        uiTimer_->Close();
}

void MainPanel::comboBoxLanguage_SelectedIndexChanged() {
    const auto selected = static_cast<std::int32_t>(::SendMessageW(comboBoxLanguage_, CB_GETCURSEL, 0, 0));
    const std::optional<Language> language = LanguageFromIndex(selected);
    if (!language)
        return;
    fundamentals_.state.language = *language;
    fundamentals_.WriteRegistry(Key::Shared, L"Language", FormatDecimalWide(selected));
    const std::optional<MainPanelTexts> texts = MainPanelTextsFor(*language, fundamentals_.state.versionText);
    if (!texts)
        return;
    ::SetWindowTextW(Handle(), win::Utf8ToWide(texts->title).c_str());
    SetLabelText(labelFilterWheelPositionText_, texts->positionCaption);
    SetLabelText(labelStatus_, texts->statusCaption);
}

bool MainPanel::SelectionDiffersFromLanguage() const {
    const auto selected = static_cast<std::int32_t>(::SendMessageW(comboBoxLanguage_, CB_GETCURSEL, 0, 0));
    return selected != IndexOf(fundamentals_.state.language);
}

void MainPanel::buttonNudgePlus_Click() {
    const std::int32_t target =
        NudgePlusTarget(shared_.server.FilterWheelPosition(), fundamentals_.state.maxFilterWheelPosition);
    EnqueueCommand(fundamentals_, shared_, MoveCommand(target), kMoveReplyLength);
}

void MainPanel::buttonNudgeMinus_Click() {
    EnqueueCommand(fundamentals_, shared_,
                   MoveCommand(NudgeMinusTarget(shared_.server.FilterWheelPosition())), kMoveReplyLength);
}

// The period runs from the post, not from the end of the refresh on the UI thread.
void MainPanel::UiTimer_Elapsed() {
    UpdateUi();
    if (!fundamentals_.state.shuttingDown)
        uiTimer_->Arm(kUiTimerInterval);
}

// ---- messages ---------------------------------------------------------------------------------------

LRESULT MainPanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (layout_) {
        if (const std::optional<LRESULT> handled = layout_->HandleMessage(message, wParam, lParam))
            return *handled;
    }
    // Shown restores the stored place and LocationChanged records the moves.
    if (const std::optional<LRESULT> handled = place_.HandleMessage(Handle(), message, wParam))
        return *handled;
    switch (message) {
    case kUpdateUiMessage:
        UpdateUiNow();
        return 0;
    case kUpdatePositionLabelMessage:
        UpdatePositionLabelNow();
        return 0;
    case kRestoreAndActivateMessage:
        RestoreAndActivateNow();
        return 0;
    case kCloseMessage:
        ::SendMessageW(Handle(), WM_CLOSE, 0, 0);
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        MainPanel_FormClosing();
        return 0;
    case WM_DESTROY:
        MainPanel_FormClosed();
        return 0;
    default:
        break;
    }
    return DefaultHandling(message, wParam, lParam);
}

void MainPanel::OnCommand(int id, int notification) {
    switch (id) {
    case control_id::kMainPanelComboLanguage:
        // A pick in the open list may reach us as a selection change or only with the close.
        if (notification == CBN_SELCHANGE || (notification == CBN_CLOSEUP && SelectionDiffersFromLanguage()))
            comboBoxLanguage_SelectedIndexChanged();
        break;
    case control_id::kMainPanelButtonNudgePlus:
        if (notification == BN_CLICKED)
            buttonNudgePlus_Click();
        break;
    case control_id::kMainPanelButtonNudgeMinus:
        if (notification == BN_CLICKED)
            buttonNudgeMinus_Click();
        break;
    default:
        break;
    }
}

} // namespace qfw::ui
