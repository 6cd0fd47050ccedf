// The windows on their real skeleton and message loop, with a settings store that fails or reads
// back otherwise than it was written.
#include "base_window.h"
#include "control_ids.h"
#include "fundamentals.h"
#include "main_panel.h"
#include "message_loop.h"
#include "port_settings.h"
#include "settings_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qfw {
namespace {

// Ends the test program when the UI thread has not come back by the deadline: a hang must fail
// the test, not hold up the run. The deadline is far beyond what the work takes.
class HangWatch {
  public:
    explicit HangWatch(const char* what) : what_(what), thread_([this] { Watch(); }) {}
    ~HangWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            std::fprintf(stderr, "FAILED: %s: the UI thread did not come back\n", what_);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    const char* what_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// A settings key in memory. Values named in `contested` read back as another writer left them;
// a store of a value named in `failing` fails as a store to a deleted key does.
class MemoryKey final : public SettingsKey {
  public:
    std::set<std::wstring> contested;
    std::set<std::wstring> failing;
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> stores;
    std::function<void()> onContestedRead;

    void SetString(std::wstring_view name, std::wstring_view value) override {
        if (failing.count(std::wstring(name)))
            throw std::system_error(ERROR_KEY_DELETED, std::system_category(), "RegSetValueEx");
        stores.emplace_back(name);
        values[std::wstring(name)] = value;
    }
    std::wstring GetString(std::wstring_view name) override {
        if (contested.count(std::wstring(name))) {
            if (onContestedRead)
                onContestedRead();
            return L"another writer's value";
        }
        const auto found = values.find(std::wstring(name));
        return found == values.end() ? std::wstring() : found->second;
    }
};

// The windows of these tests are made by the tests themselves; the host only serves the waits of
// the settings store, and can slip something into them.
class TestWindows final : public WindowHost {
  public:
    // Runs once, at the first wait that follows.
    std::function<void()> duringWait;
    int pumps = 0;

    void RunPortSettings(Fundamentals&) override { throw std::logic_error("not used here"); }
    void RunMainWindow(Fundamentals&) override { throw std::logic_error("not used here"); }
    // What the hint does in place of showing itself.
    std::function<void()> onHint;
    int hints = 0;

    void ShowHint(Fundamentals&, const std::string&, const std::string&) override {
        ++hints;
        if (onHint)
            onHint();
    }
    void PumpPendingMessages() override {
        ++pumps;
        if (const std::function<void()> slipIn = std::exchange(duringWait, nullptr))
            slipIn();
        ui::PumpPendingMessages();
    }
};

class UiWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        fundamentals_.Initialize();
        auto product = std::make_unique<MemoryKey>();
        auto shared = std::make_unique<MemoryKey>();
        product_ = product.get();
        shared_ = shared.get();
        product_->values[L"ASCOMConnections"] = L"0";
        fundamentals_.UseSettingsKeys(std::move(product), std::move(shared));
    }

    ui::ErrorSink Sink() {
        return [this](const std::string& line) { errors_.push_back(line); };
    }

    // What a close of `window`, posted during the next wait, meets: a store of "Language" that
    // reads back as another writer left it, so that it waits until it gives up.
    struct CloseDuringWrite {
        bool sent = false;
        bool goneDuringTheWrite = false;
    };
    void CloseDuringTheLanguageWrite(HWND window, CloseDuringWrite& seen) {
        windows_.duringWait = [window, &seen] { seen.sent = ::PostMessageW(window, WM_CLOSE, 0, 0) != 0; };
        shared_->onContestedRead = [window, &seen] { seen.goneDuringTheWrite |= !::IsWindow(window); };
        shared_->contested.insert(L"Language");
    }

    TestWindows windows_;
    Fundamentals fundamentals_{windows_};
    MemoryKey* product_ = nullptr;
    MemoryKey* shared_ = nullptr;
    std::vector<std::string> errors_;
};

// A pick in a window's language list, as the user makes it.
void ChooseLanguage(HWND window, int listId, int index) {
    const HWND list = ::GetDlgItem(window, listId);
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// A click on the settings dialog's OK.
bool ClickOk(HWND dialog) {
    const HWND ok = ::GetDlgItem(dialog, ui::control_id::kPortSettingsButtonOk);
    return ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(ui::control_id::kPortSettingsButtonOk, BN_CLICKED),
                          reinterpret_cast<LPARAM>(ok)) != 0;
}

// A main window whose wheel counts as ready, so that its command timer does not close it at once;
// the position poll reads nothing from the missing port, which does not matter here.
struct ReadyMainPanel {
    ReadyMainPanel(Fundamentals& fundamentals, ui::ErrorSink errors)
        : shared(fundamentals), panel(MakeReady(fundamentals), shared, std::move(errors)) {}

    static Fundamentals& MakeReady(Fundamentals& fundamentals) {
        fundamentals.state.deviceReady = true;
        return fundamentals;
    }

    void ChooseLanguage(int index) {
        qfw::ChooseLanguage(panel.Handle(), ui::control_id::kMainPanelComboLanguage, index);
    }

    ui::MainPanelClass shared;
    ui::MainPanel panel;
};

TEST_F(UiWindows, CloseDuringAWriteWhoseReadBackNeverMatchesClosesTheWindowOnceTheWriteHasEnded) {
    HangWatch watch("close during a waiting registry write");
    ReadyMainPanel main(fundamentals_, Sink());
    const HWND window = main.panel.Handle();
    CloseDuringWrite close;
    CloseDuringTheLanguageWrite(window, close);

    main.ChooseLanguage(1);
    ui::RunAsMainWindow(main.panel);

    EXPECT_TRUE(close.sent) << "the write never waited, so no close came during the wait";
    EXPECT_FALSE(close.goneDuringTheWrite) << "the close was carried out inside the write";
    EXPECT_FALSE(fundamentals_.state.restartRequested) << "closed by the restart, not by the close";
    EXPECT_EQ(main.panel.Handle(), nullptr);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(fundamentals_.state.shuttingDown);
    EXPECT_EQ(shared_->values[L"Language"], L"1");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(UiWindows, CloseDuringAWaitingWriteOfTheConstructionClosesTheWindowOnceItStands) {
    HangWatch watch("close during a waiting registry write of the construction");
    bool closeSent = false;
    windows_.duringWait = [&closeSent] {
        closeSent =
            ::PostMessageW(::FindWindowW(L"QuorvelFilterWheelMainPanel", nullptr), WM_CLOSE, 0, 0) != 0;
    };
    product_->contested.insert(L"ServerReady");

    ReadyMainPanel main(fundamentals_, Sink());
    const HWND window = main.panel.Handle();
    EXPECT_TRUE(closeSent) << "the write never waited, so no close came during the wait";
    EXPECT_TRUE(::IsWindow(window));
    ui::RunAsMainWindow(main.panel);

    EXPECT_FALSE(fundamentals_.state.restartRequested) << "closed by the restart, not by the close";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(fundamentals_.state.shuttingDown);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(UiWindows, AFailedStoreInAMainWindowHandlerEndsTheWindowAndReachesTheCaller) {
    HangWatch watch("a failing handler of the main window");
    ReadyMainPanel main(fundamentals_, Sink());
    const HWND window = main.panel.Handle();
    shared_->failing.insert(L"Language");

    main.ChooseLanguage(1);

    try {
        ui::RunAsMainWindow(main.panel);
        ADD_FAILURE() << "the store's error did not reach the caller";
    } catch (const ui::WindowError& error) {
        EXPECT_EQ(error.code().value(), ERROR_KEY_DELETED);
        EXPECT_NE(std::string(error.what()).find("RegSetValueEx"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fundamentals_.state.restartRequested) << "closed by the restart, not by the failure";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(fundamentals_.state.shuttingDown) << "the closed handler did not run";
    ASSERT_EQ(errors_.size(), 1U);
    EXPECT_EQ(errors_[0].rfind("ERROR: RegSetValueEx", 0), 0U) << errors_[0];
}

class QuitWarning : public UiWindows {
  protected:
    // Closes a main window while a driver is connected, so that the quit warning comes up and
    // fails as `onHint` does; the close goes on all the same.
    void CloseWhileTheWarningFails(std::function<void()> onHint) {
        HangWatch watch("a failing quit warning");
        product_->values[L"ASCOMConnections"] = L"1";
        windows_.onHint = std::move(onHint);
        ReadyMainPanel main(fundamentals_, Sink());
        const HWND window = main.panel.Handle();

        ::PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_NO_THROW(ui::RunAsMainWindow(main.panel)) << "the warning only informs";

        EXPECT_EQ(windows_.hints, 1);
        EXPECT_FALSE(fundamentals_.state.restartRequested) << "closed by the restart, not by the close";
        EXPECT_FALSE(::IsWindow(window));
    }
};

TEST_F(QuitWarning, AWarningWhoseWindowLoggedItsFailureIsNotLoggedAgain) {
    CloseWhileTheWarningFails([this] {
        // As the hint's own window does before its failure goes on to whoever showed it.
        errors_.push_back("ERROR: the hint failed");
        throw ui::WindowError(ERROR_GEN_FAILURE, "the hint failed");
    });
    EXPECT_EQ(errors_, std::vector<std::string>{"ERROR: the hint failed"});
}

TEST_F(QuitWarning, AWarningThatFailedBeforeItHadAWindowIsLoggedOnce) {
    CloseWhileTheWarningFails(
        [] { throw std::system_error(ERROR_OUTOFMEMORY, std::system_category(), "CreateWindowEx"); });
    ASSERT_EQ(errors_.size(), 1U);
    EXPECT_EQ(errors_[0].rfind("ERROR: CreateWindowEx", 0), 0U) << errors_[0];
}

TEST_F(UiWindows, AFailedStoreOfThePortOnOkEndsTheDialogAndReachesTheCaller) {
    HangWatch watch("a failing OK of the settings dialog");
    fundamentals_.state.shuttingDown = true;
    ui::PortSettings dialog(fundamentals_, Sink());
    const HWND window = dialog.Handle();
    product_->failing.insert(L"CommunicationCOMPort");

    EXPECT_TRUE(ClickOk(window));

    EXPECT_THROW(ui::RunAsMainWindow(dialog), ui::WindowError);
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(fundamentals_.state.shuttingDown) << "a failed OK must not count as OK";
}

// The settings dialog as the user drives it: a pick in the language list, and OK.
struct SettingsDialog {
    SettingsDialog(Fundamentals& fundamentals, ui::ErrorSink errors)
        : dialog(LeftWithoutOk(fundamentals), std::move(errors)) {}

    // As the start opens it: until OK, the dialog counts as left without OK.
    static Fundamentals& LeftWithoutOk(Fundamentals& fundamentals) {
        fundamentals.state.shuttingDown = true;
        return fundamentals;
    }

    void ChooseLanguage(int index) {
        qfw::ChooseLanguage(dialog.Handle(), ui::control_id::kPortSettingsComboLanguage, index);
    }

    ui::PortSettings dialog;
};

TEST_F(UiWindows, CloseOfTheSettingsDialogDuringItsLanguageWriteClosesItOnceTheWriteHasEnded) {
    HangWatch watch("close of the settings dialog during a waiting registry write");
    SettingsDialog settings(fundamentals_, Sink());
    const HWND window = settings.dialog.Handle();
    // Set up after the construction, whose own store of the language does not wait.
    CloseDuringWrite close;
    CloseDuringTheLanguageWrite(window, close);

    settings.ChooseLanguage(1);
    ui::RunAsMainWindow(settings.dialog);

    EXPECT_TRUE(close.sent) << "the write never waited, so no close came during the wait";
    EXPECT_FALSE(close.goneDuringTheWrite) << "the close was carried out inside the write";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(settings.dialog.Handle(), nullptr);
    EXPECT_TRUE(fundamentals_.state.shuttingDown) << "a close is no OK";
    EXPECT_EQ(shared_->values[L"Language"], L"1");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(UiWindows, AFailureDuringTheSettingsDialogsLanguageWriteEndsItOnceTheWriteHasEnded) {
    HangWatch watch("a failing handler of the settings dialog during a waiting registry write");
    SettingsDialog settings(fundamentals_, Sink());
    const HWND window = settings.dialog.Handle();
    bool okSent = false;
    windows_.duringWait = [window, &okSent] { okSent = ClickOk(window); };
    product_->failing.insert(L"CommunicationCOMPort");
    bool failedDuringTheWrite = false;
    bool goneDuringTheWrite = false;
    shared_->onContestedRead = [&] {
        failedDuringTheWrite |= !errors_.empty();
        goneDuringTheWrite |= !::IsWindow(window);
    };
    shared_->contested.insert(L"Language");

    settings.ChooseLanguage(1);
    try {
        ui::RunAsMainWindow(settings.dialog);
        ADD_FAILURE() << "the store's error did not reach the caller";
    } catch (const ui::WindowError& error) {
        EXPECT_EQ(error.code().value(), ERROR_KEY_DELETED);
    }

    EXPECT_TRUE(okSent) << "the write never waited, so no OK came during the wait";
    EXPECT_TRUE(failedDuringTheWrite) << "the OK did not fail inside the write";
    EXPECT_FALSE(goneDuringTheWrite) << "the failure destroyed the dialog inside the write";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_TRUE(fundamentals_.state.shuttingDown) << "a failed OK must not count as OK";
    ASSERT_EQ(errors_.size(), 1U);
    EXPECT_EQ(errors_[0].rfind("ERROR: RegSetValueEx", 0), 0U) << errors_[0];
}

// The skeleton itself: the first error ends the window and waits for the caller; one that comes
// while the window goes only reaches the sink.
class FailingWindow : public ui::BaseWindow<FailingWindow> {
  public:
    static constexpr UINT kFailMessage = WM_APP + 7;
    // ClosedWhileBeingCreated fails nothing: its set-up closes the window, as a close that comes
    // in during a wait of the set-up does.
    enum class Fails { OnRequest, OnRequestAndWhileGoing, WhileBeingCreated, ClosedWhileBeingCreated };

    FailingWindow(ui::ErrorSink errors, Fails fails) : BaseWindow(std::move(errors)), fails_(fails) {
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &WindowProc;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"QfwFailingWindow";
            return ::RegisterClassExW(&windowClass) != 0;
        }();
        EXPECT_TRUE(registered);
        Create(L"QfwFailingWindow", L"", WS_OVERLAPPEDWINDOW, 0);
    }

  private:
    friend class ui::BaseWindow<FailingWindow>;
    // A message that a set-up sends to its own window, as a control's notification comes.
    void OnCreate() {
        if (fails_ == Fails::WhileBeingCreated)
            ::SendMessageW(Handle(), kFailMessage, 0, 0);
        if (fails_ == Fails::ClosedWhileBeingCreated)
            ::SendMessageW(Handle(), WM_CLOSE, 0, 0);
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kFailMessage)
            throw std::system_error(ERROR_ACCESS_DENIED, std::system_category(), "first failure");
        if (message == WM_DESTROY) {
            ::PostQuitMessage(0);
            if (fails_ == Fails::OnRequestAndWhileGoing)
                throw std::runtime_error("failure while the window goes");
        }
        return DefaultHandling(message, wParam, lParam);
    }

    Fails fails_;
};

ui::ErrorSink CollectInto(std::vector<std::string>& errors) {
    return [&errors](const std::string& line) { errors.push_back(line); };
}

TEST(BaseWindow, AHandlersErrorEndsTheWindowAndGoesOnToWhoRanTheLoop) {
    HangWatch watch("the window skeleton");
    std::vector<std::string> errors;
    FailingWindow window(CollectInto(errors), FailingWindow::Fails::OnRequestAndWhileGoing);
    const HWND handle = window.Handle();
    ::PostMessageW(handle, FailingWindow::kFailMessage, 0, 0);

    ui::RunMessageLoop(handle);

    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_EQ(window.Handle(), nullptr);
    try {
        window.RethrowFailure();
        ADD_FAILURE() << "no error was kept";
    } catch (const ui::WindowError& error) {
        EXPECT_EQ(error.code().value(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(std::string(error.what()).rfind("first failure", 0), 0U) << error.what();
    }
    // Each failure is logged once; only the first is carried on.
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0].rfind("ERROR: first failure", 0), 0U) << errors[0];
    EXPECT_EQ(errors[1], "ERROR: failure while the window goes");
}

TEST(BaseWindow, AHandlersErrorWhileTheWindowIsCreatedFailsTheCreationWithThatError) {
    HangWatch watch("the window skeleton");
    std::vector<std::string> errors;
    try {
        FailingWindow window(CollectInto(errors), FailingWindow::Fails::WhileBeingCreated);
        ADD_FAILURE() << "the creation did not fail";
    } catch (const ui::WindowError& error) {
        EXPECT_EQ(error.code().value(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(::FindWindowW(L"QfwFailingWindow", nullptr), nullptr);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].rfind("ERROR: first failure", 0), 0U) << errors[0];
}

TEST(BaseWindow, ACloseDuringTheCreationIsCarriedOutOnceTheWindowStands) {
    HangWatch watch("a close during the creation");
    std::vector<std::string> errors;
    FailingWindow window(CollectInto(errors), FailingWindow::Fails::ClosedWhileBeingCreated);
    const HWND handle = window.Handle();
    EXPECT_TRUE(::IsWindow(handle)) << "closed before the creation was over";

    // The window is never shown: nothing but the skeleton brings it a message.
    ui::RunMessageLoop(handle);

    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_NO_THROW(window.RethrowFailure());
    EXPECT_TRUE(errors.empty());
}

TEST(BaseWindow, AWindowClosedWithoutAFailureRethrowsNothing) {
    HangWatch watch("the window skeleton");
    std::vector<std::string> errors;
    FailingWindow window(CollectInto(errors), FailingWindow::Fails::OnRequest);
    ::PostMessageW(window.Handle(), WM_CLOSE, 0, 0);

    ui::RunMessageLoop(window.Handle());

    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_NO_THROW(window.RethrowFailure());
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace qfw
