#pragma once

#include "base_window.h"
#include "command_server.h"
#include "command_timer.h"
#include "fundamentals_services.h"
#include "image.h"
#include "shared_queue.h"
#include "theme.h"
#include "threadpool_timer.h"
#include "window_place_keeper.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qfw {
class Fundamentals;
}

namespace qfw::ui {

// What every main window of the process shares with the ones before and after it: the shared
// objects of the command queue, the command server with its counters and flags, and the scale of
// the last logo load.
struct MainPanelClass {
    explicit MainPanelClass(Fundamentals& fundamentals);

    bridge::SharedQueue queue;
    bridge::FundamentalsServices services;
    bridge::CommandServer server;
    double logoScale = 1.0;
};

// The main window: position and status of the wheel, two nudge buttons, the language and the
// logo. It builds the command bridge and runs the command server's timer while it lives; its
// closed handler sets shuttingDown.
class MainPanel : public BaseWindow<MainPanel>, private bridge::WindowActions {
  public:
    MainPanel(Fundamentals& fundamentals, MainPanelClass& shared, ErrorSink errors);
    ~MainPanel();

    // Appends a command to the queue as every client does, without waiting for its reply.
    static void EnqueueCommand(Fundamentals& fundamentals, MainPanelClass& shared, std::string_view command,
                               std::int32_t replyLength);

    // Callable from any thread: off the UI thread each posts itself to it and returns at once.
    void UpdateUi();
    void UpdatePositionLabel() override;
    void RestoreAndActivate() override;
    void CloseFromAnyThread() override;

  private:
    friend class BaseWindow<MainPanel>;

    void OnCreate();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int notification);

    void InitializeComponent();
    void ApplyTheme();
    void LoadAscomLogo() noexcept;
    void BuildBridge();
    void StartTimers();

    void MainPanel_FormClosing();
    void ShowQuitWarning(const std::string& title, const std::string& message) noexcept;
    void MainPanel_FormClosed() noexcept;
    void comboBoxLanguage_SelectedIndexChanged();
    bool SelectionDiffersFromLanguage() const;
    void buttonNudgePlus_Click();
    void buttonNudgeMinus_Click();
    void UiTimer_Elapsed();

    void UpdateUiNow();
    void UpdatePositionLabelNow();
    void RestoreAndActivateNow();
    // The posting rule: true when the caller is on another thread and the work has been posted.
    bool PostedFromOtherThread(UINT message) const noexcept;
    int LogoBoxHeight() const;
    void SetLabelText(HWND label, const std::string& text);
    void StopTimers() noexcept;

    Fundamentals& fundamentals_;
    MainPanelClass& shared_;
    DWORD uiThread_;
    // The window as other threads address it: null once it is gone.
    std::atomic<HWND> postTarget_{nullptr};
    bool constructed_ = false;
    bool refreshing_ = false;
    std::unique_ptr<ThemedLayout> layout_;
    HWND comboBoxLanguage_ = nullptr;
    HWND pictureBoxASCOMLogo_ = nullptr;
    HWND labelFilterWheelPositionText_ = nullptr;
    HWND labelStatus_ = nullptr;
    HWND labelFilterWheelPositionValue_ = nullptr;
    HWND labelStatusValue_ = nullptr;
    HWND buttonNudgePlus_ = nullptr;
    HWND buttonNudgeMinus_ = nullptr;
    win::UniqueBitmap logo_;
    WindowPlaceKeeper place_;
    // Last, so that they are stopped, their ticks waited for, before anything they use goes away.
    std::unique_ptr<win::ThreadpoolTimer> uiTimer_;
    std::unique_ptr<bridge::CommandTimer> commandTimer_;
};

} // namespace qfw::ui
