/*
 * Exercises one Fundamentals object against the real registry, log file, mutex and child
 * processes, then checks each result from outside through freshly opened keys, raw file bytes or
 * process handles. The base fixture calls Initialize before the test body, and the registry
 * helpers open existing keys without creating them, so they throw if a key is absent by then. A
 * derived fixture also puts a stub executable where the probe looks for its tool and passes the
 * wanted stub behaviour as the port name. The window host given to the object turns a request for
 * a dialog, main window or hint into a test failure.
 */
#include "fundamentals.h"

#include "registry_key.h"
#include "text.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

namespace qfw {
namespace {

// Lets win::UniqueAny own a window: the empty value and the release call come from here, so the
// window is destroyed even when an ASSERT leaves the test early.
struct WindowPolicy {
    using Type = HWND;
    static HWND Invalid() { return nullptr; }
    static void Close(HWND window) { ::DestroyWindow(window); }
};

const std::wstring kProductPath = L"SOFTWARE\\Quorvel\\QuorvelFilterWheel";

// Opens the key anew on each call, so a check sees what is stored in the registry and not
// something the tested object holds in memory.
win::RegistryKey ProductKey() {
    auto key = win::RegistryKey::Open(HKEY_CURRENT_USER, kProductPath, KEY_READ | KEY_WRITE);
    if (!key)
        throw std::runtime_error("product key missing");
    // `*key` is an lvalue, so without the move the return would ask for a copy of the owning key.
    return std::move(*key);
}

win::RegistryKey SharedKey() {
    auto key = win::RegistryKey::Open(HKEY_CURRENT_USER, L"SOFTWARE\\Quorvel\\Quorvel", KEY_READ);
    if (!key)
        throw std::runtime_error("shared key missing");
    return std::move(*key);
}

// `size` counts bytes, and the text callers pass sizeof an array, which includes the terminator.
// The temporary key stays open until the whole call is done. A failed ASSERT here leaves this
// helper only; the calling test runs on.
void SetRawValue(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(ProductKey().get(), name.c_str(), 0, type,
                                              static_cast<const BYTE*>(data), size));
}

// The result is ignored on purpose of use: a value that is already missing is just the state the
// callers want.
void DeleteValue(const std::wstring& name) {
    ::RegDeleteValueW(ProductKey().get(), name.c_str());
}

// The folder of the test executable, without a trailing separator, which is why the caller adds
// one.
std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().wstring();
}

// Processes running the program at `path`, each open for a wait on its end. Other tests may run
// their own Probelix.exe from elsewhere at the same time, so the full image path tells ours apart.
std::vector<win::UniqueHandle> ProcessesRunning(const std::wstring& path) {
    // The snapshot is a fixed list taken at this moment; a process started later is not in it.
    win::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in first.
    entry.dwSize = sizeof entry;
    std::vector<win::UniqueHandle> running;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        // Opening can fail for a process that has ended or is protected; the null handle is then
        // skipped by the check below.
        win::UniqueHandle process(
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        wchar_t image[MAX_PATH];
        // In and out parameter: the capacity in characters goes in and the path length comes out,
        // so it is set anew for each process.
        DWORD size = MAX_PATH;
        if (process && ::QueryFullProcessImageNameW(process.get(), 0, image, &size) &&
            _wcsicmp(image, path.c_str()) == 0)
            running.push_back(std::move(process));
    }
    return running;
}

// The core's view of the windows: none are shown in these tests, and waits dispatch the thread's
// messages themselves.
class NoWindows final : public WindowHost {
  public:
    void RunPortSettings(Fundamentals&) override { ADD_FAILURE() << "no dialog expected"; }
    void RunMainWindow(Fundamentals&) override { ADD_FAILURE() << "no main window expected"; }
    void ShowHint(Fundamentals&, const std::string& title, const std::string&) override {
        ADD_FAILURE() << "no hint expected: " << title;
    }
    // PeekMessageW does not block, so the loop ends as soon as the queue is empty.
    void PumpPendingMessages() override {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
    }
};

class FundamentalsWine : public ::testing::Test {
  protected:
    void SetUp() override { fundamentals.Initialize(); }
    // Declared before `fundamentals`, which is constructed with a reference to it; members are
    // destroyed in reverse order, so the host outlives its user.
    NoWindows windows;
    Fundamentals fundamentals{windows};
};

TEST_F(FundamentalsWine, ReadRegistryGivesEmptyTextForAnythingButNonEmptyText) {
    const DWORD number = 7;
    const wchar_t empty[] = L"";
    const wchar_t text[] = L"COM3";
    // The literal adds its own terminator, so the stored data ends in the two nulls that close a
    // REG_MULTI_SZ list.
    const wchar_t multi[] = L"a\0b\0";
    SetRawValue(L"TestNumber", REG_DWORD, &number, sizeof number);
    SetRawValue(L"TestEmpty", REG_SZ, empty, sizeof empty);
    SetRawValue(L"TestText", REG_SZ, text, sizeof text);
    SetRawValue(L"TestMulti", REG_MULTI_SZ, multi, sizeof multi);
    SetRawValue(L"TestBinary", REG_BINARY, "\x01\x02", 2);
    SetRawValue(L"TestExpandable", REG_EXPAND_SZ, text, sizeof text);
    DeleteValue(L"TestMissing");

    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"TestNumber", L""}, {L"TestEmpty", L""},   {L"TestText", L"COM3"},       {L"TestMulti", L""},
        {L"TestBinary", L""}, {L"TestMissing", L""}, {L"TestExpandable", L"COM3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, fundamentals.ReadRegistry(Key::Product, c.name)) << win::WideToUtf8(c.name);
}

TEST_F(FundamentalsWine, WriteRegistryStoresTextReplacingAValueOfAnotherType) {
    const DWORD number = 1;
    SetRawValue(L"TestReplaced", REG_DWORD, &number, sizeof number);
    fundamentals.WriteRegistry(Key::Product, L"TestReplaced", L"Motion");
    EXPECT_EQ(L"Motion", ProductKey().GetString(L"TestReplaced").value_or(L"<not text>"));

    // Cleared first, so that finding it absent from the product key afterwards proves where the
    // shared write went.
    DeleteValue(L"Language");
    fundamentals.WriteRegistry(Key::Shared, L"Language", L"1");
    EXPECT_EQ(L"1", SharedKey().GetString(L"Language").value_or(L"<missing>"));
    EXPECT_FALSE(ProductKey().GetString(L"Language").has_value())
        << "the shared value landed in the product key";
    fundamentals.WriteRegistry(Key::Shared, L"Language", L"0");
}

TEST_F(FundamentalsWine, LogFileHoldsTimestampedUtf8LinesWithoutByteOrderMark) {
    fundamentals.WriteLog("\xE6\x89\xBE"); // a Chinese character, UTF-8
    fundamentals.WriteLog("");
    // The file is read while the logging object is still alive, so the lines must be flushed to
    // disk first.
    fundamentals.FlushLog();

    const std::string name = std::filesystem::path(fundamentals.logFilePath).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(QuorvelFilterWheel_\d{8}\.txt)"))) << name;
    std::ifstream file(std::filesystem::path(fundamentals.logFilePath), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_NE("\xEF\xBB\xBF", bytes.substr(0, 3));
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )";
    EXPECT_TRUE(std::regex_search(bytes, std::regex(stamp + "QuorvelFilterWheel 1\\.00\r\n")));
    // The empty message still gets a stamp, the space after it and a line end, directly after the
    // line before it.
    EXPECT_TRUE(std::regex_search(bytes, std::regex(stamp + "\xE6\x89\xBE\r\n" + stamp + "\r\n$")));
}

TEST_F(FundamentalsWine, SecondInstanceStopsWithoutWritingTheRegistry) {
    // The test itself holds the mutex and so plays the first instance; the handle has to stay open
    // across StartServer.
    win::UniqueHandle running(::CreateMutexW(nullptr, TRUE, L"Global\\QuorvelFilterWheelMutex"));
    ASSERT_TRUE(running);
    // Both values are removed beforehand, so their absence afterwards shows that StartServer wrote
    // neither.
    DeleteValue(L"ServerReady");
    DeleteValue(L"FilterWheelPosition");

    fundamentals.StartServer();

    EXPECT_TRUE(fundamentals.state.shuttingDown);
    EXPECT_FALSE(ProductKey().GetString(L"ServerReady").has_value());
    EXPECT_FALSE(ProductKey().GetString(L"FilterWheelPosition").has_value());
}

TEST(SharedRoutinesWine, WindowsVersionIsTheRunningSystemsOwn) {
    // The test environment runs as Windows 10.0 build 18362.
    EXPECT_TRUE(Fundamentals::IsWindows10OrGreater(17763));
    EXPECT_TRUE(Fundamentals::IsWindows10OrGreater(18362));
    // One build above the running one must fail, while the equal build 18362 passes: the
    // comparison includes its limit.
    EXPECT_FALSE(Fundamentals::IsWindows10OrGreater(18363));

    win::UniqueAny<WindowPolicy> window(::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10,
                                                          nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    // The window manager is asked on this build; what it is asked is the unit tests' concern.
    EXPECT_TRUE(Fundamentals::UseImmersiveDarkMode(window.get(), true));
}

class ProbeWait : public FundamentalsWine {
  protected:
    void SetUp() override {
        FundamentalsWine::SetUp();
        // The file name is appended directly, so the folder text must already end in a separator.
        // It is read after the base SetUp has run Initialize.
        tool = fundamentals.appDataFolder + L"Probelix.exe";
        ASSERT_TRUE(::CopyFileW((ExeFolder() + L"\\probe_stub.exe").c_str(), tool.c_str(), FALSE));
        fundamentals.serialPort = std::make_unique<win::SerialPort>();
        // Starts as true, so a false after the probe can only mean that the probe cleared it.
        fundamentals.state.portFound = true;
    }
    void TearDown() override { ::DeleteFileW(tool.c_str()); }

    void Probe(const std::wstring& behaviour) {
        fundamentals.serialPort->SetPortName(behaviour);
        fundamentals.ProbeAndOpenPort();
    }
    std::wstring tool;
};

// The exit code reads the other way round from the usual convention: 0 is the tool's refusal and 1
// its success.
TEST_F(ProbeWait, ToolThatReportsFailureRefusesThePort) {
    Probe(L"EXIT0");
    EXPECT_FALSE(fundamentals.state.portFound);
    EXPECT_FALSE(fundamentals.serialPort->IsOpen());
}

TEST_F(ProbeWait, ToolThatSucceedsOnAMissingDeviceStillRefusesThePort) {
    // The tool says yes, but the device does not exist: opening it fails, and the port is refused.
    Probe(L"EXIT1");
    EXPECT_FALSE(fundamentals.state.portFound);
    EXPECT_FALSE(fundamentals.serialPort->IsOpen());
}

TEST_F(ProbeWait, ToolStillRunningAfterTheLimitIsEnded) {
    const auto start = std::chrono::steady_clock::now();
    Probe(L"HANG");
    // Only a lower bound is checked, so a slow machine cannot fail the test, but a probe that
    // gives up early does.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_FALSE(fundamentals.state.portFound);
    EXPECT_FALSE(fundamentals.serialPort->IsOpen());
    // Ended, not waited for: its end may come a moment after the probe has given the port up.
    constexpr DWORD kGenerousEndMs = 10'000;
    for (const win::UniqueHandle& process : ProcessesRunning(tool))
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.get(), kGenerousEndMs));
}

TEST_F(ProbeWait, MissingToolRefusesThePort) {
    ::DeleteFileW(tool.c_str());
    // EXIT1 would be the success answer, so the refusal cannot come from the tool saying no.
    // TearDown's second delete ignores its failure.
    Probe(L"EXIT1");
    EXPECT_FALSE(fundamentals.state.portFound);
}

} // namespace
} // namespace qfw
