#include "shared_queue.h"

#include <atomic>
#include <optional>
#include <stdexcept>

namespace qfw::bridge {

// The pointer mutex behind one handle. Its wait and its release happen on one thread, and one
// thread at a time uses it. A wait without a limit gives up once `stop` is set, so that a client
// that hangs while it holds the mutex cannot keep the closing window waiting for the tick.
class SharedQueue::MutexOfHandle final : public PointerMutex {
  public:
    MutexOfHandle(const win::NamedMutex& mutex, const std::atomic<bool>* stop) : mutex_(mutex), stop_(stop) {}

    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout) override {
        std::optional<win::MutexGuard> guard = timeout ? mutex_.acquire(*timeout) : AcquireUntilStopped();
        if (!guard)
            return WaitResult::TimedOut;
        const bool abandoned = guard->abandoned();
        held_.emplace(std::move(*guard));
        return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
    }
    void Release() noexcept override { held_.reset(); }

  private:
    std::optional<win::MutexGuard> AcquireUntilStopped() {
        constexpr std::chrono::milliseconds kStopCheck{50};
        if (stop_ == nullptr)
            return mutex_.acquire(win::NamedMutex::kNoTimeLimit);
        for (;;) {
            if (std::optional<win::MutexGuard> guard = mutex_.acquire(kStopCheck))
                return guard;
            if (stop_->load())
                return std::nullopt;
        }
    }

    const win::NamedMutex& mutex_;
    const std::atomic<bool>* stop_;
    std::optional<win::MutexGuard> held_;
};

struct SharedQueue::Objects {
    Objects(win::NamedMutex mutexHandle, win::FileMapping pointerMapping, win::FileMapping queueMapping,
            const std::atomic<bool>& stop)
        : mutex(std::move(mutexHandle)), pointerMap(std::move(pointerMapping)),
          queueMap(std::move(queueMapping)), pointerView(pointerMap.Map(0, kPointerSize)),
          queueView(queueMap.Map(0, kQueueSize)), serverMutex(mutex, &stop),
          serverQueue(serverMutex, PointerBytes(pointerView.data(), kPointerSize),
                      QueueBytes(queueView.data(), kQueueSize)) {}

    win::NamedMutex mutex;
    win::FileMapping pointerMap;
    win::FileMapping queueMap;
    win::MappedView pointerView;
    win::MappedView queueView;
    MutexOfHandle serverMutex;
    CommandQueue serverQueue;
};

SharedQueue::SharedQueue(const std::atomic<bool>& stopWaiting) : stopWaiting_(stopWaiting) {}
SharedQueue::~SharedQueue() = default;

void SharedQueue::Build() {
    // The new handles are opened while the previous window's are still held, so the objects and
    // the slots in them never cease to exist.
    win::NamedMutex::CreateResult mutex = win::NamedMutex::CreateOrOpen(kMutexName, true);
    mutex.ownership.reset();
    win::FileMapping pointerMap = win::FileMapping::CreateOrOpen(kPointerMappingName, kPointerSize).mapping;
    win::FileMapping queueMap = win::FileMapping::CreateOrOpen(kQueueMappingName, kQueueSize).mapping;
    auto objects = std::make_unique<Objects>(std::move(mutex.mutex), std::move(pointerMap),
                                             std::move(queueMap), stopWaiting_);
    EncodePointer(0, PointerBytes(objects->pointerView.data(), kPointerSize));
    objects_ = std::move(objects);
}

CommandQueue& SharedQueue::ServerQueue() {
    if (!objects_)
        throw std::logic_error("the command queue has not been built");
    return objects_->serverQueue;
}

EnqueueResult SharedQueue::Enqueue(std::string_view command, std::int32_t replyLength, const LogSink& log) {
    if (!objects_)
        throw std::logic_error("the command queue has not been built");
    const win::NamedMutex ownHandle = win::NamedMutex::Open(kMutexName);
    MutexOfHandle mutex(ownHandle, nullptr);
    CommandQueue queue(mutex, PointerBytes(objects_->pointerView.data(), kPointerSize),
                       QueueBytes(objects_->queueView.data(), kQueueSize));
    return EnqueueCommand(queue, command, replyLength, log);
}

void SharedQueue::TryReleaseServerMutex() noexcept {
    if (objects_)
        objects_->mutex.TryRelease();
}

} // namespace qfw::bridge
