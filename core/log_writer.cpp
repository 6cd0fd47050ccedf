/*
 * Passes log lines from the calling threads to one worker through a queue guarded by mutex_;
 * counts of queued and finished lines tell Flush when to return.
 */
#include "log_writer.h"

#include <utility>

namespace qfw {

LogWriter::LogWriter(Append append, Clock clock)
    : append_(std::move(append)), clock_(std::move(clock)), worker_([this] { AppendQueuedLines(); }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    lineQueued_.notify_one();
    worker_.join();
}

void LogWriter::Write(std::string_view message) noexcept {
    try {
        // The time is taken under the lock, so the file's lines stay in the order of their stamps.
        std::lock_guard lock(mutex_);
        queue_.push_back(FormatLogLine(clock_(), message));
        ++linesQueued_;
    } catch (...) {
        return;
    }
    lineQueued_.notify_one();
}

void LogWriter::Flush() {
    std::unique_lock lock(mutex_);
    // Fixed once, so lines queued later do not prolong the wait.
    const std::uint64_t target = linesQueued_;
    lineDone_.wait(lock, [&] { return linesDone_ >= target; });
}

void LogWriter::AppendQueuedLines() {
    std::unique_lock lock(mutex_);
    for (;;) {
        lineQueued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Reached with an empty queue only when stopping, so queued lines are written first.
        if (queue_.empty())
            return;
        const std::string line = std::move(queue_.front());
        queue_.pop_front();

        // Callers can go on queuing during the slow append.
        lock.unlock();
        try {
            append_(line);
        } catch (...) {
        }
        lock.lock();

        // A failed line counts too, or Flush would never return.
        ++linesDone_;
        lineDone_.notify_all();
    }
}

} // namespace qfw
