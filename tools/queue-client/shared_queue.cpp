/*
 * Lets this process act as a producer on a queue shared through named Windows objects. Open
 * attaches the mutex and both mappings; Enqueue then claims a slot and fills it while holding the
 * mutex, and returns a ticket. The caller polls Mark for the ticket's slot, with MarkPause between
 * reads, and takes the reply through Slot once the mark is done; neither read takes the mutex.
 * Tickets are stamped by NowMs, so time-outs must be measured with the same clock.
 */
#include "shared_queue.h"

#include <atomic>
#include <cstring>
#include <string>

namespace qfw::queueclient {
namespace {

// The mutex name lies in the global namespace; the two mapping names carry no prefix and are
// looked up in the client's own session.
constexpr wchar_t kMutexName[] = L"Global\\QuorvelFilterWheelCommandPointerMutex";
constexpr wchar_t kPointerMappingName[] = L"QuorvelFilterWheelCommandPointer";
constexpr wchar_t kQueueMappingName[] = L"QuorvelFilterWheelCommandQueue";
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on), which mingw's headers lack.
constexpr DWORD kHighResolutionTimer = 0x2;

// Reads GetLastError, so it must come straight after the failed call, before another Windows call
// replaces the code.
[[noreturn]] void ThrowMissing(const char* what) {
    throw Failure(ExitCode::QueueMissing,
                  std::string(what) + " (Win32 error " + std::to_string(::GetLastError()) + ")");
}

win::UniqueHandle OpenMapping(const wchar_t* name, const char* what) {
    win::UniqueHandle mapping(::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name));
    if (!mapping)
        ThrowMissing(what);
    return mapping;
}

UniqueView MapView(HANDLE mapping, std::size_t size, const char* what) {
    UniqueView view(::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
    if (!view)
        ThrowMissing(what);
    return view;
}

} // namespace

SharedQueue SharedQueue::Open() {
    SharedQueue queue;
    queue.mutex_.reset(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kMutexName));
    if (!queue.mutex_)
        ThrowMissing("the pointer mutex cannot be opened");
    queue.pointerMapping_ = OpenMapping(kPointerMappingName, "the pointer mapping cannot be opened");
    queue.queueMapping_ = OpenMapping(kQueueMappingName, "the queue mapping cannot be opened");
    queue.pointerView_ = MapView(queue.pointerMapping_.get(), kPointerSize, "the pointer cannot be mapped");
    queue.queueView_ = MapView(queue.queueMapping_.get(), kQueueSize, "the queue cannot be mapped");
    return queue;
}

MutexOwnership SharedQueue::Acquire(DWORD timeoutMs) const {
    switch (::WaitForSingleObject(mutex_.get(), timeoutMs)) {
    // Windows grants ownership in both cases, so both need the release that MutexOwnership brings.
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        return MutexOwnership(mutex_.get());
    case WAIT_TIMEOUT:
        throw Failure(ExitCode::TimedOut,
                      "the pointer mutex stayed busy for " + std::to_string(timeoutMs) + " ms");
    default:
        win::ThrowLastError("waiting for the pointer mutex");
    }
}

Ticket SharedQueue::Enqueue(const SlotBytes& slot, DWORD timeoutMs) const {
    Ticket ticket{};
    {
        const MutexOwnership owned = Acquire(timeoutMs);
        ticket.pointer = DecodePointer(PointerBytes());
        std::int32_t next = 0;
        try {
            // Throws before anything is written, so a pointer that names no slot leaves the queue
            // as it was.
            next = NextPointer(ticket.pointer);
        } catch (const std::out_of_range& error) {
            throw Failure(ExitCode::CheckFailed, error.what() + (": " + std::to_string(ticket.pointer)));
        }
        EncodePointer(next, PointerBytes());
        ticket.slot = SlotOf(ticket.pointer);
        // Copies all 200 bytes, which clears an earlier command's 0xFF mark; left in place, it
        // would pass for this one's completion.
        std::memcpy(SlotBytesAt(ticket.slot), slot.data(), slot.size());
    }
    // Taken after the inner scope has released the mutex, so the wait for it is not part of the
    // round trip.
    ticket.releasedAtMs = NowMs();
    return ticket;
}

std::int32_t SharedQueue::ReadPointer(DWORD timeoutMs) const {
    const MutexOwnership owned = Acquire(timeoutMs);
    return DecodePointer(PointerBytes());
}

std::uint8_t SharedQueue::Mark(int slot) const {
    return std::atomic_ref<std::uint8_t>(SlotBytesAt(slot)[kCompletionMarkAt])
        .load(std::memory_order_acquire);
}

// Points into the shared memory, not to a copy: it is valid only while the view is mapped, and the
// bytes change when the slot is reused.
const std::uint8_t* SharedQueue::Slot(int slot) const {
    return SlotBytesAt(slot);
}

double NowMs() {
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerMs;
}

MarkPause::MarkPause(int pollMicroseconds) : pollMicroseconds_(pollMicroseconds) {
    if (pollMicroseconds_ == 0)
        return;
    timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS));
    // Where the high-resolution flag is refused, an ordinary timer serves, with coarser sleeps.
    if (!timer_)
        timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    if (!timer_)
        win::ThrowLastError("creating the poll timer");
}

void MarkPause::operator()() const {
    if (pollMicroseconds_ == 0) {
        YieldProcessor();
        ::SwitchToThread();
        return;
    }
    LARGE_INTEGER dueTime;
    // Negative means relative to now, in units of 100 ns: 250 microseconds become -2500.
    dueTime.QuadPart = -10LL * pollMicroseconds_;
    // The timer resets itself when the wait ends, so each pause has to arm it anew.
    if (!::SetWaitableTimer(timer_.get(), &dueTime, 0, nullptr, nullptr, FALSE))
        win::ThrowLastError("arming the poll timer");
    ::WaitForSingleObject(timer_.get(), INFINITE);
}

} // namespace qfw::queueclient
