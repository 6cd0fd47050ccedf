#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace qfw::win {

// Throws std::system_error carrying the HRESULT when it reports a failure.
void ThrowIfFailed(HRESULT result, const char* what);

// Owner of one COM interface pointer: released exactly once, moved but never copied.
template <typename T> class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // The slot a creating call fills in; whatever was held before is released first.
    T** put() {
        reset();
        return &object_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    void reset() {
        if (T* old = std::exchange(object_, nullptr))
            old->Release();
    }

  private:
    T* object_ = nullptr;
};

// COM on the calling thread for the lifetime of the object. A thread that already runs COM in
// the other apartment model can use it as it is; only an initialisation of our own is undone.
class ComApartment {
  public:
    ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment();

  private:
    bool uninitialize_ = false;
};

} // namespace qfw::win
