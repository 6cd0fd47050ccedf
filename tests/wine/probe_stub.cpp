// Stands in for the probe tool where a test must see or steer it. The port names EXIT0,
// EXIT1 and HANG choose a behaviour; any other name is recorded in probe-calls.txt beside the
// stub (the whole command line, one line per run) and reported as a port that opens.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const std::wstring port = (argv != nullptr && count == 3) ? argv[2] : L"";
    if (port == L"HANG")
        ::Sleep(INFINITE);
    if (port == L"EXIT0")
        return 0;
    if (port != L"EXIT1") {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::ofstream calls(std::filesystem::path(self).parent_path() / "probe-calls.txt", std::ios::app);
        const std::wstring line = ::GetCommandLineW();
        calls << std::string(line.begin(), line.end()) << "\n";
    }
    return 1;
}
