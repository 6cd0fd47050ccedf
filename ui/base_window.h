#pragma once

#include "handles.h"
#include "logged_error.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace qfw::ui {

// Where a window reports a failure that its window procedure has caught.
using ErrorSink = std::function<void(const std::string& line)>;

struct WindowPolicy {
    using Type = HWND;
    static HWND Invalid() { return nullptr; }
    static void Close(HWND window) { ::DestroyWindow(window); }
};
using UniqueWindow = win::UniqueAny<WindowPolicy>;

// An error that ended a window, passed on to the code that created or ran it. The window has
// written its "ERROR: ..." line already. Its code is the failure's Win32 error code where it had
// one, ERROR_GEN_FAILURE otherwise.
class WindowError : public LoggedError {
  public:
    using LoggedError::LoggedError;
};

// The skeleton of every window of the program, in the spirit of the BaseWindow<DERIVED> of the
// Windows samples: the object owns its window, receives `this` with WM_NCCREATE, does its set-up
// in OnCreate during WM_CREATE, and gets every later message in HandleMessage.
//
// A handler may wait and dispatch messages meanwhile (a verified registry write, the probe tool's
// wait, a hint), and so meet its own window's close or failure inside that wait. The end of the
// window is therefore the skeleton's: while a handler of the window runs, a close (WM_CLOSE), a
// Destroy and the destroy that a failure causes are only noted, and once the outermost handler has
// returned the window is destroyed if a destroy was noted, closed otherwise. No handler goes on
// against destroyed controls. During the creation they wait until the window stands.
//
// Nothing escapes the window procedure itself, but an error is not swallowed either. Every one goes
// to the error sink as an "ERROR: ..." line. The first one ends the window: during the creation it
// fails Create, later the window is destroyed, so that the loop that runs it ends as on any close,
// and the code that ran the loop calls RethrowFailure once the loop has returned. Either way the
// error goes on as a WindowError.
//
// Derived provides:
//   void OnCreate();                                    // throws to fail the creation
//   LRESULT HandleMessage(UINT, WPARAM, LPARAM);        // ends with DefaultHandling(...)
template <typename Derived> class BaseWindow {
  public:
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    // Null once the window has been destroyed.
    HWND Handle() const { return window_.get(); }

    // Throws the WindowError of the error that ended the window, if one did; to be called once
    // its message loop has ended.
    void RethrowFailure() const {
        if (failure_)
            throw ErrorOf(failure_);
    }

  protected:
    explicit BaseWindow(ErrorSink errors) : errors_(std::move(errors)) {}
    // The window goes without its handlers: the derived object is gone by now.
    ~BaseWindow() {
        if (window_)
            ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }

    // Creates the window of a registered class. A set-up that fails in OnCreate, or a handler that
    // fails while the window is being created, fails the creation with the WindowError of that
    // failure; a creation that fails on its own throws std::system_error with the Win32 error code.
    void Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                int height = CW_USEDEFAULT) {
        creating_ = true;
        const HWND window = ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, nullptr,
                                              nullptr, ::GetModuleHandleW(nullptr), this);
        const DWORD createError = ::GetLastError();
        creating_ = false;
        if (failure_) {
            if (window != nullptr)
                ::DestroyWindow(window);
            throw ErrorOf(failure_);
        }
        if (window == nullptr)
            throw std::system_error(static_cast<int>(createError), std::system_category(), "CreateWindowEx");
        // An end noted during the set-up: any message that the loop takes carries it out.
        if (deferredEnd_ != Ending::None)
            ::PostMessageW(window, WM_NULL, 0, 0);
    }

    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE)
            destroying_ = true;
        return ::DefWindowProcW(window_.get(), message, wParam, lParam);
    }

    // Every close of a derived window goes here (or through DefaultHandling), so that a handler
    // that fails while the window goes does not destroy it a second time. Called inside a handler
    // that another handler of the window waits below, it destroys the window once that one is done.
    void Destroy() noexcept {
        if (!window_)
            return;
        if (WaitedBelow() || creating_) {
            Defer(Ending::Destroy);
            return;
        }
        Carry(Ending::Destroy);
    }

    // The text of a failure, for its "ERROR: ..." line.
    static std::string WhatOf(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            return failure.what();
        } catch (...) {
            return "unknown failure in a window";
        }
    }

    // Writes the "ERROR: ..." line of a failure; not even a failure to make its text escapes.
    void ReportFailure(const std::exception_ptr& error) const noexcept {
        try {
            if (errors_)
                errors_("ERROR: " + WhatOf(error));
        } catch (...) {
            // Nothing is left to report through.
        }
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<BaseWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->window_.reset(window);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<BaseWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr)
            return ::DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY)
            return self->OnNcDestroy(wParam, lParam);
        return self->Dispatch(message, wParam, lParam);
    }

  private:
    enum class Ending { None, Close, Destroy };

    // One message, counted among the handlers that run; the outermost one carries out the end
    // that was noted meanwhile.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
        ++handlersRunning_;
        LRESULT result = 0;
        try {
            result = Route(message, wParam, lParam);
        } catch (...) {
            Fail(std::current_exception());
        }
        if (--handlersRunning_ == 0)
            CarryOutDeferredEnd();
        return result;
    }

    LRESULT Route(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CREATE)
            return OnCreateMessage(wParam, lParam);
        if (message == WM_CLOSE && WaitedBelow()) {
            Defer(Ending::Close);
            return 0;
        }
        if (message == WM_DESTROY)
            destroying_ = true;
        return static_cast<Derived*>(this)->HandleMessage(message, wParam, lParam);
    }

    LRESULT OnCreateMessage(WPARAM wParam, LPARAM lParam) {
        try {
            static_cast<Derived*>(this)->OnCreate();
        } catch (...) {
            Fail(std::current_exception());
        }
        // A handler that failed during the set-up fails it as well.
        if (failure_)
            return -1;
        return DefaultHandling(WM_CREATE, wParam, lParam);
    }

    // Logs the failure; the first one ends the window, unless the window is being created (Create
    // then fails) or is already on its way out.
    void Fail(std::exception_ptr error) noexcept {
        ReportFailure(error);
        if (failure_)
            return;
        failure_ = std::move(error);
        if (!creating_ && !destroying_)
            Destroy();
    }

    // Another handler of this window runs below the current one: it waits, dispatching messages.
    bool WaitedBelow() const noexcept { return handlersRunning_ > 1; }

    void Defer(Ending end) noexcept {
        if (end == Ending::Destroy || deferredEnd_ == Ending::None)
            deferredEnd_ = end;
    }

    void CarryOutDeferredEnd() noexcept {
        if (creating_ || deferredEnd_ == Ending::None)
            return;
        const Ending end = std::exchange(deferredEnd_, Ending::None);
        if (window_)
            Carry(end);
    }

    // A close goes through the window's own WM_CLOSE, as the user's does.
    void Carry(Ending end) noexcept {
        if (end == Ending::Close) {
            ::SendMessageW(window_.get(), WM_CLOSE, 0, 0);
            return;
        }
        destroying_ = true;
        ::DestroyWindow(window_.get());
    }

    static WindowError ErrorOf(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::system_error& failure) {
            return WindowError(failure.code().value(), failure.what());
        } catch (...) {
            return WindowError(ERROR_GEN_FAILURE, WhatOf(error));
        }
    }

    // The handle is no longer ours to destroy.
    LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam) {
        const HWND window = window_.release();
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return ::DefWindowProcW(window, WM_NCDESTROY, wParam, lParam);
    }

    UniqueWindow window_;
    ErrorSink errors_;
    bool creating_ = false;
    bool destroying_ = false;
    // Handlers of this window that run now, each one inside a wait of the one before.
    int handlersRunning_ = 0;
    Ending deferredEnd_ = Ending::None;
    std::exception_ptr failure_;
};

} // namespace qfw::ui
