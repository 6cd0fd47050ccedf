#include "fundamentals.h"

#include <windows.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qfw::Fundamentals fundamentals;
    try {
        fundamentals.Main();
        fundamentals.FlushLog();
        return 0;
    } catch (const std::exception& error) {
        // A step without a guard of its own failed (the instance mutex, the settings keys):
        // the program cannot go on.
        fundamentals.LogFatalError(error.what());
        return 1;
    } catch (...) {
        fundamentals.LogFatalError("unexpected failure");
        return 1;
    }
}
