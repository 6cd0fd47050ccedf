#pragma once

#include "handles.h"

#include <windows.h>

#include <exception>
#include <functional>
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

// The skeleton of every window of the program, in the spirit of the BaseWindow<DERIVED> of the
// Windows samples: the object owns its window, receives `this` with WM_NCCREATE, does its set-up
// in OnCreate during WM_CREATE, and gets every later message in HandleMessage.
//
// Nothing escapes the window procedure itself, but a handler's error is not swallowed either: it
// ends the window (destroyed, so that the loop that runs it ends as on any close) and is kept for
// the code that ran the loop, which calls RethrowFailure once the loop has returned and so passes
// the error on to its own caller. The error sink gets the failures that come after the first one,
// and those of a set-up that fails the creation.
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

    // The error that ended the window, if one did; to be called once its message loop has ended.
    void RethrowFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

  protected:
    explicit BaseWindow(ErrorSink errors) : errors_(std::move(errors)) {}
    // The window goes without its handlers: the derived object is gone by now.
    ~BaseWindow() {
        if (window_)
            ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }

    // Creates the window of a registered class. A set-up that fails in OnCreate fails the
    // creation: std::system_error with the Win32 error code of that failure.
    void Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                int height = CW_USEDEFAULT) {
        createError_ = ERROR_SUCCESS;
        const HWND window = ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, nullptr,
                                              nullptr, ::GetModuleHandleW(nullptr), this);
        if (window == nullptr) {
            const DWORD code = createError_ != ERROR_SUCCESS ? createError_ : ::GetLastError();
            throw std::system_error(static_cast<int>(code), std::system_category(), "CreateWindowEx");
        }
    }

    LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
        return ::DefWindowProcW(window_.get(), message, wParam, lParam);
    }

    void ReportError(const std::string& what) const noexcept {
        try {
            if (errors_)
                errors_("ERROR: " + what);
        } catch (...) {
            // The sink itself failed: nothing is left to report through.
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
        if (message == WM_CREATE)
            return self->OnCreateMessage(wParam, lParam);
        try {
            return static_cast<Derived*>(self)->HandleMessage(message, wParam, lParam);
        } catch (...) {
            self->Fail(std::current_exception());
        }
        return 0;
    }

  private:
    void Fail(std::exception_ptr error) noexcept {
        if (failure_) {
            try {
                ReportError(WhatOf(error));
            } catch (...) {
                // Not even the text of the failure could be made.
            }
            return;
        }
        failure_ = std::move(error);
        if (window_)
            ::DestroyWindow(window_.get());
    }

    static std::string WhatOf(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            return failure.what();
        } catch (...) {
            return "unknown failure in a window";
        }
    }

    LRESULT OnCreateMessage(WPARAM wParam, LPARAM lParam) {
        try {
            static_cast<Derived*>(this)->OnCreate();
            return DefaultHandling(WM_CREATE, wParam, lParam);
        } catch (const std::system_error& error) {
            createError_ = static_cast<DWORD>(error.code().value());
            ReportError(error.what());
        } catch (const std::exception& error) {
            createError_ = ERROR_GEN_FAILURE;
            ReportError(error.what());
        } catch (...) {
            createError_ = ERROR_GEN_FAILURE;
            ReportError("unknown failure while a window was set up");
        }
        if (createError_ == ERROR_SUCCESS)
            createError_ = ERROR_GEN_FAILURE;
        return -1;
    }

    // The handle is no longer ours to destroy.
    LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam) {
        const HWND window = window_.release();
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return ::DefWindowProcW(window, WM_NCDESTROY, wParam, lParam);
    }

    UniqueWindow window_;
    ErrorSink errors_;
    DWORD createError_ = ERROR_SUCCESS;
    std::exception_ptr failure_;
};

} // namespace qfw::ui
