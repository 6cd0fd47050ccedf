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
    // Asks the system to end the process; nothing happens when it has already ended. The end
    // itself may come a moment later: wait on Handle() for it.
    void Terminate() const noexcept;
    // Signalled once the process has ended.
    HANDLE Handle() const { return process_.get(); }

  private:
    explicit ChildProcess(HANDLE process) : process_(process) {}
    UniqueHandle process_;
};

} // namespace qfw::win
