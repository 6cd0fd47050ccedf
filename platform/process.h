#pragma once

#include "handles.h"

#include <string>

namespace qfw::win {

// A started child process, owned from the moment it exists.
class ChildProcess {
  public:
    // Starts `program` (a full path, never searched for) with the given command line, its
    // window hidden. Throws std::system_error when the start fails.
    static ChildProcess StartHidden(const std::wstring& program, const std::wstring& commandLine);

    bool HasExited() const;
    // The exit code once the process has ended.
    DWORD ExitCode() const;
    // Ends the process and waits a little for its end; nothing happens when it has already ended.
    void Terminate() const noexcept;

  private:
    explicit ChildProcess(HANDLE process) : process_(process) {}
    UniqueHandle process_;
};

} // namespace qfw::win
