#pragma once

#include "base_window.h"
#include "handles.h"
#include "theme.h"
#include "threadpool_timer.h"
#include "window_place_keeper.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qfw {
class Fundamentals;
}

namespace qfw::ui {

// The connection settings dialog: serial port (or automatic detection) and language. Run as
// the main window of a message loop of its own; OK stores the choice and clears shuttingDown.
class PortSettings : public BaseWindow<PortSettings> {
  public:
    PortSettings(Fundamentals& fundamentals, ErrorSink errors);

  private:
    friend class BaseWindow<PortSettings>;

    void PortListTimerElapsed();

    void OnCreate();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int notification);
    void InitializeComponent();
    void RefreshPortList();
    void RefreshPortListNow();
    void RebuildPortList();
    std::optional<std::wstring> SelectedPortEntry() const;
    void OnPortListDropDown();
    void OnPortListClosed();
    void OnOk();
    void OnLanguageSelected();
    void OnRadioComChecked();
    void OnClosed() noexcept;

    Fundamentals& fundamentals_;
    bool constructed_ = false;
    bool refreshing_ = false;
    std::unique_ptr<ThemedLayout> layout_;
    HWND radioButtonCom_ = nullptr;
    HWND comboBoxCom_ = nullptr;
    HWND comboBoxLanguage_ = nullptr;
    HWND buttonPortOk_ = nullptr;
    int selectedLanguage_ = -1;
    WindowPlaceKeeper place_;
    std::vector<std::wstring> portNames_;
    // Read by the timer's thread-pool callback.
    std::atomic<bool> listRefreshEnabled_{true};
    // Last, so that it is stopped, its ticks waited for, before anything they read goes away.
    std::unique_ptr<win::ThreadpoolTimer> portListTimer_;
};

} // namespace qfw::ui
