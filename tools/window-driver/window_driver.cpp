// WindowDriver: operates the windows of another program as a person would, through ordinary
// window messages only, and reports what it sees as JSON lines on standard output.
//
//   WindowDriver COMMAND WINDOW [OPTIONS]
//
// WINDOW names one visible top-level window: --title TEXT (exact), --class NAME, or --hwnd HEX;
// --timeout-ms N waits up to N ms for it to appear (default 0). TEXT may carry \uXXXX escapes.
//
//   find                  the window: handle, process, class, title, outer rect, client size,
//                         styles, whether it is minimised, and the bounds and work area of the
//                         screen that holds it
//   controls              one line per child control: class, id, text, place in client coordinates
//   combo --id N          the entries of a combo box and its selected index
//   pick --id N --index I opens the list, selects entry I and closes the list again
//   click --id N          clicks a button
//   move --x X --y Y      moves the window's top left corner
//   close                 asks the window to close, as its close box does
//   minimize              minimises the window, as its minimise box does
//   focus                 the control that has the keyboard focus in the window's thread
//   key --key NAME        presses and releases a key (Tab, Enter, Escape, Space, Left, Right, Up,
//                         Down) on the control that has the keyboard focus
//   pixels --x X --y Y --width W --height H
//                         the colours of that rectangle of the client area as the window shows
//                         them: {"width", "height", "rgb"}, "rgb" six hex digits a pixel, rows
//                         top to bottom
//   wait-gone             waits (--timeout-ms) until no such window is left
//   list                  every visible top-level window (needs no WINDOW)
//
// The exit code is 0 on success, 1 when the window or control is missing, 2 for a bad command.

#include "argument_escapes.h"
#include "handles.h"
#include "image.h"
#include "json_line.h"
#include "text.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qfw::driver {
namespace {

using json::JsonLine;
using win::WideToUtf8;

constexpr UINT kMessageTimeoutMs = 10'000;
constexpr DWORD kPollIntervalMs = 50;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct NotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Arguments {
  public:
    Arguments(int argc, wchar_t** argv) {
        if (argc < 2)
            throw UsageError("no command");
        command_ = argv[1];
        for (int i = 2; i < argc; ++i) {
            const std::wstring name = argv[i];
            if (name.rfind(L"--", 0) != 0 || i + 1 >= argc)
                throw UsageError("options are --name value pairs");
            options_[name.substr(2)] = DecodeEscapes(argv[++i]);
        }
    }

    const std::wstring& Command() const { return command_; }

    std::optional<std::wstring> Text(const std::wstring& name) const {
        const auto found = options_.find(name);
        if (found == options_.end())
            return std::nullopt;
        return found->second;
    }

    long long Number(const std::wstring& name, std::optional<long long> fallback = std::nullopt) const {
        const std::optional<std::wstring> text = Text(name);
        if (!text) {
            if (fallback)
                return *fallback;
            throw UsageError("missing option --" + qfw::win::WideToUtf8(name));
        }
        wchar_t* end = nullptr;
        const long long value = std::wcstoll(text->c_str(), &end, name == L"hwnd" ? 16 : 10);
        if (text->empty() || *end != L'\0')
            throw UsageError("--" + qfw::win::WideToUtf8(name) + " takes a number");
        return value;
    }

  private:
    std::wstring command_;
    std::map<std::wstring, std::wstring> options_;
};

void Print(const JsonLine& object) {
    const std::string line = object.Line();
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
                nullptr);
}

std::string Hex(HWND window) {
    char text[32];
    std::snprintf(text, std::size(text), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::wstring TopLevelTitle(HWND window) {
    wchar_t title[1024] = {};
    ::GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    return title;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                              &result) == 0)
        throw std::runtime_error("the window did not answer message " + std::to_string(message));
    return static_cast<LRESULT>(result);
}

// A control's text as the control itself reports it (WM_GETTEXT), which also works for the
// controls of another process.
std::wstring ControlText(HWND control) {
    const auto length = Send(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

struct WindowQuery {
    std::optional<std::wstring> title;
    std::optional<std::wstring> className;
    std::optional<HWND> handle;
};

WindowQuery QueryOf(const Arguments& arguments) {
    WindowQuery query{arguments.Text(L"title"), arguments.Text(L"class"), std::nullopt};
    if (arguments.Text(L"hwnd"))
        query.handle = reinterpret_cast<HWND>(static_cast<UINT_PTR>(arguments.Number(L"hwnd")));
    if (!query.title && !query.className && !query.handle)
        throw UsageError("name the window with --title, --class or --hwnd");
    return query;
}

bool Matches(HWND window, const WindowQuery& query) {
    if (!::IsWindowVisible(window))
        return false;
    if (query.handle && window != *query.handle)
        return false;
    if (query.className && ClassOf(window) != *query.className)
        return false;
    if (query.title && TopLevelTitle(window) != *query.title)
        return false;
    return true;
}

std::vector<HWND> VisibleTopLevelWindows() {
    std::vector<HWND> windows;
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            if (::IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::optional<HWND> FindOnce(const WindowQuery& query) {
    if (query.handle)
        return ::IsWindow(*query.handle) && Matches(*query.handle, query) ? query.handle : std::nullopt;
    for (HWND window : VisibleTopLevelWindows()) {
        if (Matches(window, query))
            return window;
    }
    return std::nullopt;
}

// Polls until `done` holds or the time is up; the last answer is returned.
template <typename Condition> bool WaitFor(DWORD timeoutMs, Condition done) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (done())
            return true;
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(kPollIntervalMs);
    }
}

DWORD TimeoutOf(const Arguments& arguments) {
    return static_cast<DWORD>(arguments.Number(L"timeout-ms", 0));
}

HWND FindWindowOrThrow(const Arguments& arguments) {
    const WindowQuery query = QueryOf(arguments);
    std::optional<HWND> found;
    WaitFor(TimeoutOf(arguments), [&] { return (found = FindOnce(query)).has_value(); });
    if (!found)
        throw NotFound("no such window");
    return *found;
}

HWND ControlOrThrow(HWND window, const Arguments& arguments) {
    const auto id = static_cast<int>(arguments.Number(L"id"));
    HWND control = ::GetDlgItem(window, id);
    if (control == nullptr)
        throw NotFound("no control with id " + std::to_string(id));
    return control;
}

RECT ClientRectOf(HWND control, HWND window) {
    RECT bounds{};
    ::GetWindowRect(control, &bounds);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

JsonLine RectFields(const RECT& rect) {
    return JsonLine()
        .Number("x", rect.left)
        .Number("y", rect.top)
        .Number("width", rect.right - rect.left)
        .Number("height", rect.bottom - rect.top);
}

JsonLine DescribeWindow(HWND window) {
    RECT outer{};
    ::GetWindowRect(window, &outer);
    RECT client{};
    ::GetClientRect(window, &client);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    JsonLine object;
    object.Text("hwnd", Hex(window))
        .Number("pid", process)
        .Text("class", WideToUtf8(ClassOf(window)))
        .Text("title", WideToUtf8(TopLevelTitle(window)))
        .Number("x", outer.left)
        .Number("y", outer.top)
        .Number("width", outer.right - outer.left)
        .Number("height", outer.bottom - outer.top)
        .Number("clientWidth", client.right)
        .Number("clientHeight", client.bottom)
        .Number("style", static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)))
        .Number("exStyle", exStyle)
        .Flag("topmost", (exStyle & WS_EX_TOPMOST) != 0)
        .Flag("enabled", ::IsWindowEnabled(window) != FALSE)
        .Flag("foreground", ::GetForegroundWindow() == window)
        .Flag("iconic", ::IsIconic(window) != FALSE)
        .Object("monitor", RectFields(monitor.rcMonitor))
        .Object("workArea", RectFields(monitor.rcWork));
    return object;
}

void DescribeControls(HWND window) {
    std::vector<HWND> controls;
    ::EnumChildWindows(
        window,
        [](HWND control, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(control);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    for (HWND control : controls) {
        const RECT bounds = ClientRectOf(control, window);
        const std::wstring className = ClassOf(control);
        JsonLine object;
        object.Text("hwnd", Hex(control))
            .Text("class", WideToUtf8(className))
            .Number("id", ::GetDlgCtrlID(control))
            .Text("text", WideToUtf8(ControlText(control)))
            .Number("x", bounds.left)
            .Number("y", bounds.top)
            .Number("width", bounds.right - bounds.left)
            .Number("height", bounds.bottom - bounds.top)
            .Number("style", static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE)))
            .Flag("visible", ::IsWindowVisible(control) != FALSE)
            .Flag("enabled", ::IsWindowEnabled(control) != FALSE);
        if (className == L"Button")
            object.Flag("checked", Send(control, BM_GETCHECK, 0, 0) == BST_CHECKED);
        Print(object);
    }
}

std::vector<std::string> ComboEntries(HWND combo) {
    std::vector<std::string> entries;
    const auto count = Send(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
        const auto copied =
            Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
        entries.push_back(WideToUtf8(text));
    }
    return entries;
}

JsonLine DescribeCombo(HWND combo) {
    JsonLine object;
    object.Texts("items", ComboEntries(combo))
        .Number("selected", Send(combo, CB_GETCURSEL, 0, 0))
        .Flag("dropped", Send(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE);
    return object;
}

// The keyboard focus and the active window of the thread that runs `window`, as the system keeps
// them for that thread; another process has no GetFocus of its own for them.
GUITHREADINFO GuiThreadOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info))
        throw std::runtime_error("the window's thread has no input state");
    return info;
}

JsonLine DescribeFocus(HWND window) {
    const GUITHREADINFO thread = GuiThreadOf(window);
    HWND focus = thread.hwndFocus;
    JsonLine object;
    object.Text("hwnd", Hex(focus)).Text("active", Hex(thread.hwndActive));
    if (focus != nullptr) {
        object.Number("id", ::GetDlgCtrlID(focus))
            .Text("class", WideToUtf8(ClassOf(focus)))
            .Text("text", WideToUtf8(ControlText(focus)))
            .Flag("inWindow", focus == window || ::IsChild(window, focus) != FALSE);
    }
    return object;
}

UINT VirtualKeyOf(const std::wstring& name) {
    static const std::map<std::wstring, UINT> keys = {
        {L"Tab", VK_TAB},   {L"Enter", VK_RETURN}, {L"Escape", VK_ESCAPE}, {L"Space", VK_SPACE},
        {L"Left", VK_LEFT}, {L"Right", VK_RIGHT},  {L"Up", VK_UP},         {L"Down", VK_DOWN},
    };
    const auto found = keys.find(name);
    if (found == keys.end())
        throw UsageError("unknown key " + qfw::win::WideToUtf8(name));
    return found->second;
}

// A key goes where the keyboard would send it: to the focused control, through the thread's
// message queue, so the window's loop sees it as it sees typing (dialog navigation included).
// Posted, so a key that opens a modal window does not leave us waiting.
void PressKey(HWND window, UINT virtualKey) {
    HWND focus = GuiThreadOf(window).hwndFocus;
    if (focus == nullptr)
        throw NotFound("nothing in the window's thread has the keyboard focus");
    const auto scanCode = static_cast<LPARAM>(::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    const LPARAM down = 1 | (scanCode << 16);
    const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
    if (!::PostMessageW(focus, WM_KEYDOWN, virtualKey, down) ||
        !::PostMessageW(focus, WM_KEYUP, virtualKey, up))
        throw std::runtime_error("the key could not be posted");
}

struct WindowDcPolicy {
    using Type = std::pair<HWND, HDC>;
    static Type Invalid() { return {nullptr, nullptr}; }
    static void Close(Type dc) { ::ReleaseDC(dc.first, dc.second); }
};
struct MemoryDcPolicy {
    using Type = HDC;
    static HDC Invalid() { return nullptr; }
    static void Close(HDC dc) { ::DeleteDC(dc); }
};

RECT RectangleOf(const Arguments& arguments, HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    const RECT asked{static_cast<LONG>(arguments.Number(L"x")), static_cast<LONG>(arguments.Number(L"y")),
                     static_cast<LONG>(arguments.Number(L"x") + arguments.Number(L"width")),
                     static_cast<LONG>(arguments.Number(L"y") + arguments.Number(L"height"))};
    if (asked.left < 0 || asked.top < 0 || asked.right <= asked.left || asked.bottom <= asked.top ||
        asked.right > client.right || asked.bottom > client.bottom)
        throw UsageError("the rectangle must be a non-empty part of the client area");
    return asked;
}

// A 32-bit top-down bitmap whose pixels the caller reads at `bits`.
qfw::win::UniqueBitmap TopDownDib(int width, int height, void*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    qfw::win::UniqueBitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap)
        qfw::win::ThrowLastError("CreateDIBSection");
    return bitmap;
}

// Six hex digits a pixel, red first; the bitmap's alpha byte is not part of what a person sees.
std::string RgbHex(const std::uint32_t* pixels, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string rgb;
    rgb.reserve(count * 6);
    for (std::size_t i = 0; i < count; ++i) {
        for (int shift = 20; shift >= 0; shift -= 4)
            rgb += kDigits[(pixels[i] >> shift) & 0xF];
    }
    return rgb;
}

// What the window shows in `area` of its client area: copied from the window's own DC, which
// holds its children's drawing too.
JsonLine ReadPixels(HWND window, const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    void* bits = nullptr;
    const qfw::win::UniqueBitmap bitmap = TopDownDib(width, height, bits);

    HDC windowDc = ::GetDC(window);
    if (windowDc == nullptr)
        throw std::runtime_error("the window has no device context");
    const qfw::win::UniqueAny<WindowDcPolicy> source({window, windowDc});
    const qfw::win::UniqueAny<MemoryDcPolicy> target(::CreateCompatibleDC(windowDc));
    if (!target)
        qfw::win::ThrowLastError("CreateCompatibleDC");
    const HGDIOBJ previous = ::SelectObject(target.get(), bitmap.get());
    const qfw::win::ScopeExit restore([&] { ::SelectObject(target.get(), previous); });
    if (!::BitBlt(target.get(), 0, 0, width, height, windowDc, area.left, area.top, SRCCOPY))
        qfw::win::ThrowLastError("BitBlt");
    ::GdiFlush();

    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    JsonLine object;
    object.Number("width", width)
        .Number("height", height)
        .Text("rgb", RgbHex(static_cast<const std::uint32_t*>(bits), count));
    return object;
}

int Run(const Arguments& arguments) {
    const std::wstring& command = arguments.Command();
    if (command == L"list") {
        for (HWND window : VisibleTopLevelWindows())
            Print(DescribeWindow(window));
        return 0;
    }
    if (command == L"wait-mutex-gone") {
        // A process has ended for good once the server has closed its handles: a named mutex
        // that only it held is gone then.
        const std::optional<std::wstring> name = arguments.Text(L"name");
        if (!name)
            throw UsageError("name the mutex with --name");
        const bool gone = WaitFor(TimeoutOf(arguments), [&] {
            const qfw::win::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, name->c_str()));
            return !mutex && ::GetLastError() == ERROR_FILE_NOT_FOUND;
        });
        Print(JsonLine().Flag("gone", gone));
        return gone ? 0 : 1;
    }
    if (command == L"wait-gone") {
        const WindowQuery query = QueryOf(arguments);
        const bool gone = WaitFor(TimeoutOf(arguments), [&] { return !FindOnce(query).has_value(); });
        Print(JsonLine().Flag("gone", gone));
        return gone ? 0 : 1;
    }

    HWND window = FindWindowOrThrow(arguments);
    if (command == L"find") {
        Print(DescribeWindow(window));
    } else if (command == L"controls") {
        DescribeControls(window);
    } else if (command == L"combo") {
        Print(DescribeCombo(ControlOrThrow(window, arguments)));
    } else if (command == L"pick") {
        HWND combo = ControlOrThrow(window, arguments);
        const auto index = static_cast<WPARAM>(arguments.Number(L"index"));
        // The way a person picks: the list opens (the window hears CBN_DROPDOWN), an entry is
        // selected, the list closes (CBN_CLOSEUP).
        Send(combo, CB_SHOWDROPDOWN, TRUE, 0);
        Send(combo, CB_SETCURSEL, index, 0);
        Send(combo, CB_SHOWDROPDOWN, FALSE, 0);
        Print(DescribeCombo(combo));
    } else if (command == L"click") {
        // Posted: a click may open a modal window whose loop would keep a sent message waiting.
        if (!::PostMessageW(ControlOrThrow(window, arguments), BM_CLICK, 0, 0))
            throw std::runtime_error("the click could not be posted");
        Print(JsonLine().Flag("clicked", true));
    } else if (command == L"move") {
        const auto x = static_cast<int>(arguments.Number(L"x"));
        const auto y = static_cast<int>(arguments.Number(L"y"));
        if (!::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            throw std::runtime_error("the window could not be moved");
        Print(DescribeWindow(window));
    } else if (command == L"focus") {
        Print(DescribeFocus(window));
    } else if (command == L"key") {
        const std::optional<std::wstring> key = arguments.Text(L"key");
        if (!key)
            throw UsageError("name the key with --key");
        PressKey(window, VirtualKeyOf(*key));
        Print(JsonLine().Flag("pressed", true));
    } else if (command == L"pixels") {
        Print(ReadPixels(window, RectangleOf(arguments, window)));
    } else if (command == L"close") {
        if (!::PostMessageW(window, WM_CLOSE, 0, 0))
            throw std::runtime_error("the close could not be posted");
        Print(JsonLine().Flag("closing", true));
    } else if (command == L"minimize") {
        if (!::PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0))
            throw std::runtime_error("the minimise could not be posted");
        Print(JsonLine().Flag("minimizing", true));
    } else {
        throw UsageError("unknown command " + qfw::win::WideToUtf8(command));
    }
    return 0;
}

} // namespace
} // namespace qfw::driver

int wmain(int argc, wchar_t** argv) {
    using namespace qfw::driver;
    // Without per-monitor awareness the system would scale every coordinate we read to 96 DPI.
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const auto report = [](const char* kind, const std::exception& error) {
        Print(JsonLine().Text("error", kind).Text("message", error.what()));
    };
    try {
        return Run(Arguments(argc, argv));
    } catch (const UsageError& error) {
        report("usage", error);
        return 2;
    } catch (const NotFound& error) {
        report("not found", error);
        return 1;
    } catch (const std::exception& error) {
        report("failed", error);
        return 1;
    }
}
