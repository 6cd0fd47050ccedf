#include "fundamentals.h"

#include "device_info.h"
#include "hint_texts.h"
#include "julian_clock.h"
#include "language.h"
#include "port_order.h"
#include "probe_wait.h"
#include "program_version.h"
#include "version.h"
#include "windows_version.h"

#include "command_line.h"
#include "decimal.h"
#include "named_event.h"
#include "process.h"
#include "registry_key.h"
#include "serial_ports.h"
#include "text.h"

#include <shlobj.h>

#include <filesystem>
#include <system_error>

namespace qfw {
namespace {

constexpr wchar_t kProductKeyPath[] = L"SOFTWARE\\Quorvel\\QuorvelFilterWheel";
constexpr wchar_t kSharedKeyPath[] = L"SOFTWARE\\Quorvel\\Quorvel";
constexpr wchar_t kInstanceMutexName[] = L"Global\\QuorvelFilterWheelMutex";
// Signalled by a second start, so that the running instance brings its window forward.
constexpr wchar_t kActivateEventName[] = L"Global\\QuorvelFilterWheelActivate";
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE;

std::int64_t PerformanceCounter() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LocalDateTime LocalNow() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

void AppendToFile(const std::wstring& path, const std::string& bytes) {
    // Readers may share the file; another writer's open fails while this append holds it.
    win::UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        win::ThrowLastError("CreateFile");
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        win::ThrowLastError("WriteFile");
}

std::wstring LocalAppDataFolder() {
    win::UniqueCoTaskMemory<PWSTR> path;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, path.put())))
        return {};
    return path.get();
}

// An intermediate key to create a child under; nullopt when it cannot be opened for writing,
// for whatever reason.
std::optional<win::RegistryKey> OpenForCreating(const std::wstring& path) {
    try {
        return win::RegistryKey::Open(HKEY_CURRENT_USER, path, KEY_WRITE);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Opens `path` under the current user for reading and writing, creating the two levels below
// "SOFTWARE" when missing. A creation is skipped when its parent cannot be opened.
win::RegistryKey OpenOrCreateUserKey(const std::wstring& parentName, const std::wstring& childName) {
    const std::wstring path = L"SOFTWARE\\" + parentName + L"\\" + childName;
    if (auto key = win::RegistryKey::Open(HKEY_CURRENT_USER, path, kReadWrite))
        return std::move(*key);
    if (auto software = OpenForCreating(L"SOFTWARE"))
        win::RegistryKey::Create(software->get(), parentName, KEY_WRITE);
    if (auto parent = OpenForCreating(L"SOFTWARE\\" + parentName))
        win::RegistryKey::Create(parent->get(), childName, KEY_WRITE);
    if (auto key = win::RegistryKey::Open(HKEY_CURRENT_USER, path, kReadWrite))
        return std::move(*key);
    win::ThrowWin32Error(ERROR_FILE_NOT_FOUND, "the settings key can be neither opened nor created");
}

// The version of the running system itself, not the one that compatibility shims report.
OsVersion RunningSystemVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
        if (const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
                reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion"))))
            rtlGetVersion(&info);
    }
    return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Bound by name at the first call, so the program loads where dwmapi.dll is missing; taken from
// the system folder only, never from the program's own (user-writable) folder.
DwmSetWindowAttributeFn BindDwmSetWindowAttribute() {
    static const DwmSetWindowAttributeFn bound = [] {
        const HMODULE dwm = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (dwm == nullptr)
            return DwmSetWindowAttributeFn{};
        return reinterpret_cast<DwmSetWindowAttributeFn>(
            reinterpret_cast<void*>(::GetProcAddress(dwm, "DwmSetWindowAttribute")));
    }();
    return bound;
}

// The wait for the probe tool: on the tool's process handle, and on the UI thread on its window
// messages too, which it dispatches, so that the windows stay alive meanwhile.
class ToolWait final : public ProbeWaitPlatform {
  public:
    ToolWait(const win::ChildProcess& tool, Fundamentals& fundamentals)
        : tool_(tool), fundamentals_(fundamentals) {}
    std::int64_t Counter() override { return PerformanceCounter(); }
    std::int64_t CounterFrequency() override {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }
    bool ToolHasEnded() override { return tool_.HasExited(); }
    void WaitForEndOrMessage(std::uint32_t milliseconds) override {
        HANDLE process = tool_.Handle();
        if (!fundamentals_.OnUiThread()) {
            ::WaitForSingleObject(process, milliseconds);
            return;
        }
        ::MsgWaitForMultipleObjectsEx(1, &process, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        fundamentals_.PumpPendingMessages();
    }
    void EndTool() override { tool_.Terminate(); }

  private:
    const win::ChildProcess& tool_;
    Fundamentals& fundamentals_;
};

} // namespace

// The settings store's view of one open registry key.
class Fundamentals::RegistryKey final : public SettingsKey {
  public:
    explicit RegistryKey(win::RegistryKey key) : key_(std::move(key)) {}
    void SetString(std::wstring_view name, std::wstring_view value) override {
        key_.SetString(std::wstring(name), std::wstring(value));
    }
    std::wstring GetString(std::wstring_view name) override {
        return key_.GetString(std::wstring(name)).value_or(std::wstring());
    }

  private:
    win::RegistryKey key_;
};

Fundamentals::Fundamentals(WindowHost& windows)
    : windows_(windows), uiThreadId_(::GetCurrentThreadId()),
      log_(std::make_unique<LogWriter>([this](const std::string& bytes) { AppendToFile(logFilePath, bytes); },
                                       LocalNow)),
      link_(state, [this](const std::string& line) { WriteLog(line); }) {}

Fundamentals::~Fundamentals() = default;

// ---- start-up and server loop --------------------------------------------------------------

void Fundamentals::Main() {
    Initialize();
    do {
        state.shuttingDown = false;
        StartServer();
        state.restartRequested = false;
        if (!state.shuttingDown)
            RunMainWindow();
        ClosePort();
        if (holdsInstanceMutex_)
            WriteRegistry(Key::Product, L"ServerReady", L"0");
        instanceMutex.reset();
        holdsInstanceMutex_ = false;
    } while (state.restartRequested);
}

void Fundamentals::Initialize() {
    uiThreadId_ = ::GetCurrentThreadId();
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    appKey_ = std::make_unique<RegistryKey>(OpenOrCreateUserKey(L"Quorvel", L"QuorvelFilterWheel"));
    sharedKey_ = std::make_unique<RegistryKey>(OpenOrCreateUserKey(L"Quorvel", L"Quorvel"));

    state.versionText = VersionText(kProgramVersion);
    state.softwareVersionNumber = VersionNumber(kProgramVersion);

    FixFolders();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(appDataFolder + L"Logs"), ignored);
    FixLogFilePath();
    WriteLog("QuorvelFilterWheel " + state.versionText);

    state.language = LanguageFromSetting(ReadRegistry(Key::Shared, L"Language"));
    state.darkTheme = true;
}

void Fundamentals::FixFolders() {
    appDataFolder = LocalAppDataFolder() + L"\\QuorvelFilterWheel\\";
    resourcesFolder = appDataFolder + L"Resources\\";
}

// Dated once: a run that passes midnight keeps the file of its start-up date.
void Fundamentals::FixLogFilePath() {
    logFilePath =
        appDataFolder + L"Logs\\QuorvelFilterWheel" + win::Utf8ToWide(LogFileDateText(LocalNow())) + L".txt";
}

void Fundamentals::StartServer() {
    instanceMutex.reset(::CreateMutexW(nullptr, TRUE, kInstanceMutexName));
    if (!instanceMutex)
        win::ThrowLastError("CreateMutex");
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        BringRunningInstanceForward();
        state.shuttingDown = true;
        return;
    }
    holdsInstanceMutex_ = true;
    ListenForActivationRequests();

    if (firstPass_) {
        firstPass_ = false;
        WriteRegistry(Key::Product, L"FilterWheelInMotion", L"0");
        WriteRegistry(Key::Product, L"FilterWheelPosition", L"0");
        WriteRegistry(Key::Product, L"MaxFilterWheelPosition", L"0");
    }
    WriteRegistry(Key::Product, L"ServerReady", L"0");
    WriteRegistry(Key::Product, L"ASCOMConnections", L"0");
    state.portFound = false;
    state.hintResult = 0;

    serialPort = std::make_unique<win::SerialPort>();
    serialPort->SetReadTimeout(500);

    savedComPort = ReadRegistry(Key::Product, L"CommunicationCOMPort");
    if (!savedComPort.empty()) {
        try {
            serialPort->SetPortName(savedComPort);
            ProbeAndOpenPort();
            CheckDevice();
        } catch (...) {
            state.portFound = false;
        }
    }

    if (!state.portFound) {
        ClosePort();
        state.shuttingDown = true;
        RunPortSettings();
        for (;;) {
            FindDevicePort();
            if (state.shuttingDown)
                return; // left without OK: the search above was the last one
            if (state.portFound)
                break;
            ClosePort();
            WriteRegistry(Key::Product, L"ServerReady", L"0");
            ShowNoWheelFoundHint();
            state.shuttingDown = true;
            RunPortSettings();
        }
    }

    serialPort->Close();
    serialPort->SetReadTimeout(3000);
    ProbeAndOpenPort();
    state.consecutiveInvalidCount = 0;
}

// The instance that runs brings its main window forward at its next command tick. It may take the
// foreground from us, which Windows grants only to a process that the foreground owner allows.
void Fundamentals::BringRunningInstanceForward() noexcept {
    try {
        win::NamedEvent::CreateResult request = win::NamedEvent::CreateOrOpen(kActivateEventName);
        if (!request.created) {
            ::AllowSetForegroundWindow(ASFW_ANY);
            request.event.Set();
        }
    } catch (...) {
        // The running instance simply stays where it is.
    }
}

// Without the watch a second start cannot bring the window forward; the server serves all the same.
void Fundamentals::ListenForActivationRequests() noexcept {
    if (activationWatch_)
        return;
    try {
        activationEvent_ =
            std::make_unique<win::NamedEvent>(win::NamedEvent::CreateOrOpen(kActivateEventName).event);
        activationWatch_ = std::make_unique<win::EventWatch>(activationEvent_->get(),
                                                             [this] { state.activateRequested = true; });
    } catch (const std::exception& error) {
        WriteLog(std::string("ERROR: ") + error.what());
    }
}

void Fundamentals::RunPortSettings() {
    windows_.RunPortSettings(*this);
}

void Fundamentals::RunMainWindow() {
    windows_.RunMainWindow(*this);
}

void Fundamentals::ShowNoWheelFoundHint() {
    if (const auto hint = NoWheelFoundHint(state.language))
        ShowHintDialog(hint->title, hint->message);
}

// ---- settings store -------------------------------------------------------------------------

SettingsKey* Fundamentals::KeyOf(Key key) const {
    return key == Key::Shared ? sharedKey_.get() : appKey_.get();
}

void Fundamentals::UseSettingsKeys(std::unique_ptr<SettingsKey> product,
                                   std::unique_ptr<SettingsKey> shared) {
    appKey_ = std::move(product);
    sharedKey_ = std::move(shared);
}

std::wstring Fundamentals::ReadRegistry(Key key, std::wstring_view name) noexcept {
    return ReadSetting(KeyOf(key), name);
}

void Fundamentals::WriteRegistry(Key key, std::wstring_view name, std::wstring_view value) {
    WriteSetting(KeyOf(key), name, value,
                 ReadBackWait{PerformanceCounter, [this] { SleepAndPumpMessages(); }});
}

// ---- log ------------------------------------------------------------------------------------

void Fundamentals::WriteLog(std::string_view message) noexcept {
    log_->Write(message);
}

void Fundamentals::FlushLog() {
    log_->Flush();
}

void Fundamentals::LogFatalError(std::string_view what) noexcept {
    try {
        if (logFilePath.empty()) {
            FixFolders();
            FixLogFilePath();
        }
        WriteLog(std::string("ERROR: ") + std::string(what));
    } catch (...) {
        // Nothing is left to report through.
    }
    EndAfterFatalError();
}

void Fundamentals::EndAfterFatalError() noexcept {
    try {
        FlushLog();
    } catch (...) {
        // What is still in the writer is lost with the process.
    }
    // A driver must not go on seeing a server that no longer serves.
    try {
        if (holdsInstanceMutex_)
            WriteRegistry(Key::Product, L"ServerReady", L"0");
    } catch (...) {
        // The value cannot be written: the program ends all the same.
    }
}

// ---- serial link ----------------------------------------------------------------------------

void Fundamentals::SendCommand(std::string_view command) {
    link_.SendCommand(serialPort.get(), command);
}

void Fundamentals::ReadResponse(std::int32_t expectedLength) {
    link_.ReadResponse(serialPort.get(), expectedLength);
}

void Fundamentals::ClosePort() noexcept {
    if (serialPort)
        serialPort->Close();
}

// ---- identification and port search ---------------------------------------------------------

void Fundamentals::ParseDeviceInfo() {
    const DeviceInfoVerdict verdict = JudgeDeviceInfo(state.lastReply, state.softwareVersionNumber);
    state.maxFilterWheelPosition = verdict.maxFilterWheelPosition;
    if (verdict.modelCode)
        state.deviceModelCode = *verdict.modelCode;
    WriteRegistry(Key::Product, L"MaxFilterWheelPosition", FormatDecimalWide(verdict.maxFilterWheelPosition));
    if (verdict.firmwareNumberParsed)
        state.firmwareNumberParsed = *verdict.firmwareNumberParsed;
    if (verdict.softwareOutdated) {
        if (const auto hint = SoftwareOutdatedHint(state.language))
            ShowHintDialog(hint->title, hint->message);
    }
    state.deviceReady = verdict.supported;
    state.portFound = verdict.supported;
}

void Fundamentals::QueryDeviceInfo() {
    SendCommand(":DeviceInfo#");
    ReadResponse(13);
    ParseDeviceInfo();
}

void Fundamentals::CheckDevice() {
    state.portFound = false;
    state.deviceReady = false;
    QueryDeviceInfo();
}

// The same folder as the application data folder; the program never creates or copies the tool.
std::wstring Fundamentals::ProbeToolPath() const {
    return appDataFolder + L"Probelix.exe";
}

void Fundamentals::ProbeAndOpenPort() noexcept {
    try {
        // The tool is started by its full path, and the port name is one quoted argument, so
        // that a stored name can never add arguments of its own.
        const std::wstring program = ProbeToolPath();
        const std::wstring commandLine =
            QuoteArgument(program) + L" Serial " + QuoteArgument(serialPort->PortName());
        win::ChildProcess tool = win::ChildProcess::StartHidden(program, commandLine);

        ToolWait wait(tool, *this);
        if (WaitForProbeToolOrEndIt(wait, kProbeLimitTicks) && tool.ExitCode() == 1) {
            serialPort->Open();
            return;
        }
        state.portFound = false;
    } catch (...) {
        state.portFound = false;
    }
}

void Fundamentals::FindDevicePort() {
    const std::vector<std::wstring> ports =
        OrderPortsForSearch(win::SerialPortNames(), ReadRegistry(Key::Product, L"CommunicationCOMPort"));
    for (const std::wstring& name : ports) {
        try {
            serialPort->SetPortName(name);
            ProbeAndOpenPort();
            state.portFound = false;
            state.deviceReady = false;
            QueryDeviceInfo();
        } catch (...) {
            state.portFound = false;
        }
        if (state.portFound) {
            WriteRegistry(Key::Product, L"CommunicationCOMPort", serialPort->PortName());
            return;
        }
        ClosePort();
    }
}

// ---- shared routines ------------------------------------------------------------------------

std::int64_t Fundamentals::GetJulianMilliseconds() {
    return JulianMillisecondsNow();
}

bool Fundamentals::IsWindows10OrGreater(std::uint32_t build) {
    return qfw::IsWindows10OrGreater(RunningSystemVersion(), build);
}

bool Fundamentals::UseImmersiveDarkMode(HWND window, bool enabled) {
    return RequestDarkTitleBar(
        RunningSystemVersion(), enabled, [window](std::int32_t attribute, std::int32_t value) {
            const DwmSetWindowAttributeFn setAttribute = BindDwmSetWindowAttribute();
            return setAttribute != nullptr &&
                   setAttribute(window, static_cast<DWORD>(attribute), &value, sizeof value) == S_OK;
        });
}

void Fundamentals::ShowHintDialog(const std::string& title, const std::string& message) {
    windows_.ShowHint(*this, title, message);
}

void Fundamentals::PumpPendingMessages() {
    if (OnUiThread())
        windows_.PumpPendingMessages();
}

bool Fundamentals::OnUiThread() const {
    return ::GetCurrentThreadId() == uiThreadId_;
}

void Fundamentals::SleepAndPumpMessages() {
    ::Sleep(1);
    PumpPendingMessages();
}

} // namespace qfw
