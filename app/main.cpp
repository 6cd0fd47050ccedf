#include "base_window.h"
#include "fundamentals.h"
#include "program_windows.h"

#include <windows.h>

#include <commctrl.h>

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    qfw::app::ProgramWindows windows;
    qfw::Fundamentals fundamentals(windows);
    try {
        fundamentals.Main();
        fundamentals.FlushLog();
        return 0;
    } catch (const qfw::ui::WindowError&) {
        // A window failed and has logged why; the program cannot go on without it.
        fundamentals.EndAfterFatalError();
        return 1;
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
