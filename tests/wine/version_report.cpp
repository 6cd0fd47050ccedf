// Reports what the shared routines make of the running system's version, for the end-to-end
// test that runs it under several Windows versions: "17763 1", "18985 0", "dark 1" lines.
#include "fundamentals.h"

#include <cstdio>

int main() {
    for (const std::uint32_t build : {17763u, 18985u})
        std::printf("%u %d\n", build, qfw::Fundamentals::IsWindows10OrGreater(build) ? 1 : 0);
    HWND window =
        ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::printf("dark %d\n", qfw::Fundamentals::UseImmersiveDarkMode(window, true) ? 1 : 0);
    ::DestroyWindow(window);
    return 0;
}
