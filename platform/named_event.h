#pragma once

#include "handles.h"
#include "threadpool_wait.h"

#include <functional>
#include <string>

namespace qfw::win {

// A named auto-reset event.
class NamedEvent {
  public:
    struct CreateResult;

    // Creates the event, not signalled, or opens the event of that name when one exists.
    // Throws std::system_error.
    static CreateResult CreateOrOpen(const std::wstring& name);

    // Signals the event; it stays signalled until one wait is satisfied. Throws
    // std::system_error.
    void Set() const;

    HANDLE get() const { return event_.get(); }

  private:
    explicit NamedEvent(HANDLE event) : event_(event) {}

    UniqueHandle event_;
};

struct NamedEvent::CreateResult {
    NamedEvent event;
    // False when an existing event was opened.
    bool created;
};

// Runs a callback on the thread pool each time an auto-reset event is signalled, and waits
// for the event again after each run, also after a run that threw. Signals that arrive while
// the callback runs give one more run. Close semantics are those of ThreadpoolWait; the event
// must stay open until Close has returned.
class EventWatch {
  public:
    // Starts watching at once; throws std::system_error.
    EventWatch(HANDLE event, std::function<void()> onSignal);

    void Close() noexcept { wait_.Close(); }

  private:
    void Signalled();

    HANDLE event_;
    std::function<void()> onSignal_;
    ThreadpoolWait wait_;
};

} // namespace qfw::win
