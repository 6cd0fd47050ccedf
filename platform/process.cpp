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

bool ChildProcess::HasExited() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

DWORD ChildProcess::ExitCode() const {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code))
        ThrowLastError("GetExitCodeProcess");
    return code;
}

void ChildProcess::Terminate() const noexcept {
    if (process_ && !HasExited())
        ::TerminateProcess(process_.get(), 1);
}

std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(*it);
    }
    quoted.push_back(L'"');
    return quoted;
}

} // namespace qfw::win
