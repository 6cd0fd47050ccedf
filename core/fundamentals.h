#pragma once

#include "log_writer.h"
#include "serial_link.h"
#include "settings_store.h"
#include "shared_state.h"
#include "window_host.h"

#include "handles.h"
#include "named_event.h"
#include "serial_port.h"

#include <memory>
#include <string>

namespace qfw {

// Which of the two registry keys a value lives in.
enum class Key : bool { Product = false, Shared = true };

// The shared state and the shared routines of the server. One object per process, owned by
// the program's entry; tests make their own. It reaches the windows only through `windows`.
class Fundamentals {
  public:
    explicit Fundamentals(WindowHost& windows);
    Fundamentals(const Fundamentals&) = delete;
    Fundamentals& operator=(const Fundamentals&) = delete;
    ~Fundamentals();

    // The server loop; returns when the program is to end.
    void Main();
    void Initialize();
    void StartServer();

    // Settings store.
    std::wstring ReadRegistry(Key key, std::wstring_view name) noexcept;
    void WriteRegistry(Key key, std::wstring_view name, std::wstring_view value);
    // Puts other keys in place of the two that set-up opened, for tests of what a store that
    // fails or reads back otherwise does to the windows.
    void UseSettingsKeys(std::unique_ptr<SettingsKey> product, std::unique_ptr<SettingsKey> shared);

    // Log writer: appends one line without waiting for it; never fails.
    void WriteLog(std::string_view message) noexcept;
    void FlushLog();
    // Logs "ERROR: " + what for a failure that ends the program, even before set-up has
    // fixed the log file, then ends as EndAfterFatalError does.
    void LogFatalError(std::string_view what) noexcept;
    // For a failure that ends the program and has been logged already: the log is flushed, and
    // "ServerReady" taken back when this instance had published it.
    void EndAfterFatalError() noexcept;

    // Serial link.
    void SendCommand(std::string_view command);
    void ReadResponse(std::int32_t expectedLength);
    void ClosePort() noexcept;

    // Identification and port search.
    void ParseDeviceInfo();
    void QueryDeviceInfo();
    void CheckDevice();
    void ProbeAndOpenPort() noexcept;
    void FindDevicePort();

    // Shared routines.
    static std::int64_t GetJulianMilliseconds();
    static bool IsWindows10OrGreater(std::uint32_t build);
    static bool UseImmersiveDarkMode(HWND window, bool enabled);
    // Shows the hint dialog modally on the calling thread; returns when it has closed.
    void ShowHintDialog(const std::string& title, const std::string& message);
    // Dispatches pending window messages, but only on the thread that set the program up: a
    // worker has no windows of its own to serve.
    void PumpPendingMessages();
    bool OnUiThread() const;

    SharedState state;

    // Set during start-up, read afterwards.
    std::wstring appDataFolder;
    std::wstring resourcesFolder;
    std::wstring logFilePath;
    std::wstring savedComPort;

    std::unique_ptr<win::SerialPort> serialPort;
    win::UniqueHandle instanceMutex;

  private:
    class RegistryKey;
    SettingsKey* KeyOf(Key key) const;
    void FixFolders();
    void FixLogFilePath();
    void RunPortSettings();
    void RunMainWindow();
    void ShowNoWheelFoundHint();
    std::wstring ProbeToolPath() const;
    void SleepAndPumpMessages();
    void BringRunningInstanceForward() noexcept;
    void ListenForActivationRequests() noexcept;

    WindowHost& windows_;
    DWORD uiThreadId_;
    std::unique_ptr<SettingsKey> appKey_;
    std::unique_ptr<SettingsKey> sharedKey_;
    std::unique_ptr<LogWriter> log_;
    SerialLink link_;
    bool firstPass_ = true;
    bool holdsInstanceMutex_ = false;
    // The watch is declared after the event it waits on, so it is closed first.
    std::unique_ptr<win::NamedEvent> activationEvent_;
    std::unique_ptr<win::EventWatch> activationWatch_;
};

} // namespace qfw
