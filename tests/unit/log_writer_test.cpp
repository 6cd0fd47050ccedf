/*
 * Checks that the log writer keeps lines in order, stamps them at the time of writing, survives a
 * failing append and drains its queue on destruction. Messages go through Write to the append
 * function of FakeLogFile, which records them; a replaceable clock makes the stamps predictable.
 * The tests read the recorded lines after Flush or after the writer is destroyed, since appends
 * may lag behind Write.
 */
#include "log_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qfw {
namespace {

constexpr LocalDateTime kNoon{2025, 6, 15, 12, 0, 0, 0};

std::string LineAtNoon(std::string_view message) {
    return FormatLogLine(kNoon, message);
}

// The log file: keeps what was appended, fails the append of any line holding "lost", and notices
// two appends that overlap. It can hold its first append until the test releases it, like a file
// system that keeps a write waiting.
class FakeLogFile {
  public:
    // Call this before the first Write: the flag is a plain bool that the append function reads.
    void HoldFirstAppend() { holdFirst_ = true; }
    void WaitUntilFirstAppendHeld() { firstHeld_.get_future().wait(); }
    // May be called once per file, as a promise throws when its value is set a second time.
    void ReleaseFirstAppend() { release_.set_value(); }

    // The returned function captures this object, so the file must outlive the writer. The tests
    // declare the file before the writer, which destroys them in the right order.
    LogWriter::Append Append() {
        return [this](const std::string& bytes) {
            // exchange gives the previous value: true means that another append had entered and
            // not yet left.
            const bool overlapping = appending_.exchange(true);
            overlapped_ = overlapped_ || overlapping;
            if (holdFirst_ && appends_++ == 0) {
                firstHeld_.set_value();
                released_.wait();
            }
            // Cleared before the possible throw; otherwise a failed append would leave the flag
            // set and the next one would count as overlapping.
            appending_ = false;
            if (bytes.find("lost") != std::string::npos)
                throw std::runtime_error("disk full");
            std::lock_guard lock(mutex_);
            lines_.push_back(bytes);
        };
    }

    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Overlapped() const { return overlapped_; }

  private:
    bool holdFirst_ = false;
    int appends_ = 0;
    std::promise<void> firstHeld_;
    std::promise<void> release_;
    // Must stay declared after release_, because members are initialised in declaration order and
    // this one takes its future from release_.
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> appending_{false};
    std::atomic<bool> overlapped_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

LogWriter::Clock FixedClock() {
    return [] { return kNoon; };
}

TEST(LogWriter, KeepsEveryLineOfSeveralThreadsAndEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 250;
    FakeLogFile file;
    LogWriter writer(file.Append(), FixedClock());

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kLinesPerThread; ++i)
                writer.Write(std::to_string(t) + " " + std::to_string(i));
        });
    }
    // Joining first makes sure that all 1,000 lines have been handed over before Flush waits for
    // them.
    for (std::thread& thread : threads)
        thread.join();
    writer.Flush();

    std::vector<std::vector<std::string>> linesOfThread(kThreads);
    // Index 24 is the first character after the stamp and its space, here the thread number. A
    // single digit is read, so kThreads may not exceed 10.
    for (const std::string& line : file.Lines())
        linesOfThread.at(static_cast<std::size_t>(line.at(24) - '0')).push_back(line);
    for (int t = 0; t < kThreads; ++t) {
        std::vector<std::string> expected;
        for (int i = 0; i < kLinesPerThread; ++i)
            expected.push_back(LineAtNoon(std::to_string(t) + " " + std::to_string(i)));
        EXPECT_EQ(linesOfThread[static_cast<std::size_t>(t)], expected) << "thread " << t;
    }
    EXPECT_FALSE(file.Overlapped());
}

TEST(LogWriter, AnAppendThatFailsLosesOnlyItsOwnLine) {
    FakeLogFile file;
    LogWriter writer(file.Append(), FixedClock());
    writer.Write("first");
    writer.Write("lost");
    writer.Write("third");
    writer.Flush();
    EXPECT_EQ(file.Lines(), (std::vector<std::string>{LineAtNoon("first"), LineAtNoon("third")}));
}

TEST(LogWriter, StampsEachLineWhenItIsWrittenWhileAnEarlierAppendStillWaits) {
    FakeLogFile file;
    file.HoldFirstAppend();
    std::atomic<int> second{1};
    LogWriter writer(file.Append(), [&second] { return LocalDateTime{2025, 6, 15, 12, 0, second, 0}; });

    writer.Write("a");
    file.WaitUntilFirstAppendHeld();
    second = 2;
    writer.Write("b");
    second = 3;
    writer.Write("c");
    // Moves the clock on before the append is released, so a writer that stamped lines at append
    // time would show 59 for "b" and "c".
    second = 59;
    file.ReleaseFirstAppend();
    writer.Flush();

    EXPECT_EQ(file.Lines(),
              (std::vector<std::string>{"2025-06-15 12:00:01.000 a\r\n", "2025-06-15 12:00:02.000 b\r\n",
                                        "2025-06-15 12:00:03.000 c\r\n"}));
}

TEST(LogWriter, DestructionAppendsWhatIsStillQueued) {
    FakeLogFile file;
    file.HoldFirstAppend();
    {
        LogWriter writer(file.Append(), FixedClock());
        writer.Write("one");
        // Ensures that "one" is already inside its append, so the next two lines have to queue
        // behind it.
        file.WaitUntilFirstAppendHeld();
        writer.Write("two");
        writer.Write("three");
        // The release has to come before the scope ends, or the destructor would wait for an
        // append that nobody lets go.
        file.ReleaseFirstAppend();
    }
    EXPECT_EQ(file.Lines(),
              (std::vector<std::string>{LineAtNoon("one"), LineAtNoon("two"), LineAtNoon("three")}));
}

} // namespace
} // namespace qfw
