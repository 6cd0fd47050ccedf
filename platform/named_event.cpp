#include "named_event.h"

#include <utility>

namespace qfw::win {

NamedEvent::CreateResult NamedEvent::CreateOrOpen(const std::wstring& name) {
    HANDLE handle = ::CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (handle == nullptr)
        ThrowWin32Error(error, "CreateEvent");
    return CreateResult{NamedEvent(handle), error != ERROR_ALREADY_EXISTS};
}

void NamedEvent::Set() const {
    if (!::SetEvent(event_.get()))
        ThrowLastError("SetEvent");
}

EventWatch::EventWatch(HANDLE event, std::function<void()> onSignal)
    : event_(event), onSignal_(std::move(onSignal)), wait_([this] { Signalled(); }) {
    wait_.Watch(event_);
}

void EventWatch::Signalled() {
    try {
        onSignal_();
    } catch (...) {
        // One failed run does not end the watch.
    }
    wait_.Watch(event_);
}

} // namespace qfw::win
