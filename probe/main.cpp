#include "handles.h"
#include "program.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    const qfw::win::UniqueLocalMemory<LPWSTR*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!argv)
        return args;
    for (int i = 1; i < count; ++i)
        args.emplace_back(argv.get()[i]);
    return args;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return probelix::Program::Main(CommandLineArguments());
    } catch (...) {
        return 0;
    }
}
