#pragma once

#include "command_queue.h"
#include "enqueue_command.h"

#include "file_mapping.h"
#include "named_mutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qfw::bridge {

// The shared objects of the command queue as this process holds them: the pointer mutex and the
// two named mappings, with views of them kept mapped. They exist once per process and are built
// again by every main window; the objects themselves live until the process ends, so the slots
// survive a restart of the server loop while the pointer does not.
class SharedQueue {
  public:
    static constexpr wchar_t kMutexName[] = L"Global\\QuorvelFilterWheelCommandPointerMutex";
    static constexpr wchar_t kPointerMappingName[] = L"QuorvelFilterWheelCommandPointer";
    static constexpr wchar_t kQueueMappingName[] = L"QuorvelFilterWheelCommandQueue";

    // The server's wait for the mutex gives up once `stopWaiting` is set.
    explicit SharedQueue(const std::atomic<bool>& stopWaiting);
    SharedQueue(const SharedQueue&) = delete;
    SharedQueue& operator=(const SharedQueue&) = delete;
    ~SharedQueue();

    // For a new main window: creates or opens the mutex (giving up at once an ownership that
    // its creation brought), creates or opens both mappings, and resets the pointer to 0 without
    // the mutex. Only the UI thread calls it, before the command timer runs.
    void Build();

    // The queue as the command server sees it, through the server's own mutex handle.
    CommandQueue& ServerQueue();

    // Appends a command as every producer does, through a mutex handle of this call's own.
    EnqueueResult Enqueue(std::string_view command, std::int32_t replyLength, const LogSink& log);

    // Gives up an ownership of the pointer mutex that the calling thread may still hold.
    void TryReleaseServerMutex() noexcept;

  private:
    class MutexOfHandle;
    struct Objects;

    const std::atomic<bool>& stopWaiting_;
    std::unique_ptr<Objects> objects_;
};

} // namespace qfw::bridge
