#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace qfw::win {

// Owner of one Win32 handle-like value, in the spirit of wil::unique_any: the policy names the
// invalid value and how to close a valid one.
template <typename Policy> class UniqueAny {
    using T = typename Policy::Type;
    static T Invalid() { return Policy::Invalid(); }

  public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueAny() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Invalid(); }
    T release() { return std::exchange(value_, Invalid()); }
    // For a call that hands out its value through a pointer: the value is owned from the call on.
    T* put() {
        reset();
        return &value_;
    }
    void reset(T value = Invalid()) {
        T old = std::exchange(value_, value);
        if (old != Invalid())
            Policy::Close(old);
    }

  private:
    T value_ = Invalid();
};

// Files and comm ports use INVALID_HANDLE_VALUE; kernel objects such as mutexes, events,
// mappings and processes use null.
struct FilePolicy {
    using Type = HANDLE;
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct KernelHandlePolicy {
    using Type = HANDLE;
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct KeyPolicy {
    using Type = HKEY;
    static HKEY Invalid() { return nullptr; }
    static void Close(HKEY k) { ::RegCloseKey(k); }
};

// Memory that the system allocated for the caller: LocalFree (CommandLineToArgvW,
// FormatMessageW) or CoTaskMemFree (SHGetKnownFolderPath and other COM-style calls).
template <typename T> struct LocalMemoryPolicy {
    using Type = T;
    static T Invalid() { return nullptr; }
    static void Close(T memory) { ::LocalFree(memory); }
};
template <typename T> struct CoTaskMemoryPolicy {
    using Type = T;
    static T Invalid() { return nullptr; }
    static void Close(T memory) { ::CoTaskMemFree(memory); }
};

using UniqueFile = UniqueAny<FilePolicy>;
using UniqueHandle = UniqueAny<KernelHandlePolicy>;
using UniqueKey = UniqueAny<KeyPolicy>;
template <typename T> using UniqueLocalMemory = UniqueAny<LocalMemoryPolicy<T>>;
template <typename T> using UniqueCoTaskMemory = UniqueAny<CoTaskMemoryPolicy<T>>;

template <typename F> class ScopeExit {
  public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (active_)
            f_();
    }
    void dismiss() { active_ = false; }

  private:
    F f_;
    bool active_ = true;
};

// Throws std::system_error carrying the calling thread's last Win32 error.
[[noreturn]] void ThrowLastError(const char* what);
[[noreturn]] void ThrowWin32Error(DWORD code, const char* what);

} // namespace qfw::win
