// ProcStats: what the system reports about the first running process of an exe name.
//
//   ProcStats IMAGE_NAME
//
// Prints {"pid","threads","handles","private_bytes","working_set"} as one JSON line.
// Exit code 0 on success, 1 when no such process runs or it cannot be queried, 2 for a bad
// command line.

#include "bench_stats.h"
#include "handles.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <system_error>

namespace qfw::bench {
namespace {

struct ProcessEntry {
    DWORD pid = 0;
    DWORD threads = 0;
};

std::optional<ProcessEntry> FindProcess(const wchar_t* imageName) {
    win::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        win::ThrowLastError("CreateToolhelp32Snapshot");
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (::_wcsicmp(entry.szExeFile, imageName) == 0)
            return ProcessEntry{entry.th32ProcessID, entry.cntThreads};
    }
    return std::nullopt;
}

int Report(const ProcessEntry& found) {
    win::UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, found.pid));
    if (!process)
        win::ThrowLastError("OpenProcess");
    DWORD handles = 0;
    if (!::GetProcessHandleCount(process.get(), &handles))
        win::ThrowLastError("GetProcessHandleCount");
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (!::GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                sizeof memory))
        win::ThrowLastError("GetProcessMemoryInfo");
    JsonLine()
        .Integer("pid", found.pid)
        .Integer("threads", found.threads)
        .Integer("handles", handles)
        .Integer("private_bytes", static_cast<std::int64_t>(memory.PrivateUsage))
        .Integer("working_set", static_cast<std::int64_t>(memory.WorkingSetSize))
        .Print();
    return 0;
}

} // namespace
} // namespace qfw::bench

int wmain(int argc, wchar_t** argv) {
    using namespace qfw::bench;
    if (argc != 2) {
        std::fputs("usage: ProcStats IMAGE_NAME\n", stderr);
        return 2;
    }
    try {
        const std::optional<ProcessEntry> found = FindProcess(argv[1]);
        if (!found)
            return PrintError("no such process", ERROR_NOT_FOUND);
        return Report(*found);
    } catch (const std::system_error& error) {
        return PrintError(error.what(), static_cast<DWORD>(error.code().value()));
    }
}
