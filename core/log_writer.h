#pragma once

#include "log_line.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qfw {

// The server's diagnostic log. The UI thread and the command timer's thread both log; were each to
// append on its own, the file's sharing mode would make one of two simultaneous lines fail and be
// lost. So one worker appends every line, in the order the lines were logged, while callers only
// queue them and never wait for the file.
class LogWriter {
  public:
    // Opens the file, appends the bytes and closes it; may throw, and the line is then lost.
    using Append = std::function<void(const std::string& bytes)>;
    // The local time now.
    using Clock = std::function<LocalDateTime()>;

    LogWriter(Append append, Clock clock);
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;
    // Writes what is queued, then stops the worker.
    ~LogWriter();

    // Stamps the line with the time now, queues it and returns at once. A line that cannot be queued
    // or appended is lost without a report: the log must never disturb the work it records.
    void Write(std::string_view message) noexcept;
    // Waits until everything queued so far has been appended or lost (for tests and orderly exit).
    void Flush();

  private:
    void AppendQueuedLines();

    Append append_;
    Clock clock_;
    std::mutex mutex_;
    std::condition_variable lineQueued_;
    std::condition_variable lineDone_;
    std::deque<std::string> queue_;
    std::uint64_t linesQueued_ = 0;
    std::uint64_t linesDone_ = 0;
    bool stopping_ = false;
    // Last, so that everything the worker uses exists before it starts.
    std::thread worker_;
};

} // namespace qfw
