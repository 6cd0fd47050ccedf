#include "process.h"

namespace qfw::win {

ChildProcess ChildProcess::StartHidden(const std::wstring& program, const std::wstring& commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    std::wstring mutableCommandLine = commandLine;
    if (!::CreateProcessW(program.c_str(), mutableCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info))
        ThrowLastError("CreateProcess");
    UniqueHandle thread(info.hThread);
    return ChildProcess(info.hProcess);
}

bool ChildProcess::HasExited() const {
    return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

DWORD ChildProcess::ExitCode() const {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code))
        ThrowLastError("GetExitCodeProcess");
    return code;
}

void ChildProcess::Terminate() const noexcept {
    // Not the code that reports success.
    constexpr DWORD kTerminatedExitCode = 0;
    if (process_ && !HasExited())
        ::TerminateProcess(process_.get(), kTerminatedExitCode);
}

} // namespace qfw::win
