#pragma once

#include "command_queue.h"
#include "server_seams.h"
#include "shared_state.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qfw::bridge::testing {

// The pointer and the queue as two real buffers with guard bytes around each, so a read or write
// outside them shows.
class GuardedQueueMemory {
  public:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xA5;

    GuardedQueueMemory() {
        bytes_.fill(kGuardByte);
        Clear();
    }

    PointerBytes Pointer() { return PointerBytes(bytes_.data() + kPointerAt, kPointerSize); }
    QueueBytes Queue() { return QueueBytes(bytes_.data() + kQueueAt, kQueueSize); }
    SlotBytes Slot(std::int32_t index) { return SlotOf(Queue(), index); }

    void SetPointer(std::int32_t value) { EncodePointer(value, Pointer()); }
    std::int32_t PointerValue() { return DecodePointer(Pointer()); }

    bool GuardsIntact() const {
        const auto guard = [&](std::size_t from, std::size_t to) {
            return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(to),
                               [](std::uint8_t b) { return b == kGuardByte; });
        };
        return guard(0, kPointerAt) && guard(kPointerAt + kPointerSize, kQueueAt) &&
               guard(kQueueAt + kQueueSize, bytes_.size());
    }

    // A copy of everything, guards included, to compare before and after.
    std::vector<std::uint8_t> Snapshot() const { return {bytes_.begin(), bytes_.end()}; }
    // Where a byte of the queue lies in a snapshot.
    std::size_t SnapshotOffsetOf(const std::uint8_t* byte) const {
        return static_cast<std::size_t>(byte - bytes_.data());
    }

  private:
    void Clear() {
        std::fill(Pointer().begin(), Pointer().end(), std::uint8_t{0});
        std::fill(Queue().begin(), Queue().end(), std::uint8_t{0});
    }

    static constexpr std::size_t kPointerAt = kGuard;
    static constexpr std::size_t kQueueAt = kPointerAt + kPointerSize + kGuard;
    alignas(8) std::array<std::uint8_t, kQueueAt + kQueueSize + kGuard> bytes_{};
};

// A pointer mutex on one thread: scripted wait results (Acquired once the script is used up), and
// counts that show whether ownership is ever left behind.
class FakePointerMutex final : public PointerMutex {
  public:
    std::deque<WaitResult> script;
    bool waitThrows = false;
    int waits = 0;
    int releases = 0;
    bool owned = false;
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;

    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout) override {
        ++waits;
        timeouts.push_back(timeout);
        if (waitThrows)
            throw std::runtime_error("wait for the pointer mutex failed");
        if (owned)
            throw std::logic_error("pointer mutex waited for while owned");
        WaitResult result = WaitResult::Acquired;
        if (!script.empty()) {
            result = script.front();
            script.pop_front();
        }
        owned = result != WaitResult::TimedOut;
        return result;
    }

    void Release() noexcept override {
        ++releases;
        owned = false;
    }
};

// The rest of the program as one recorder: every call becomes a line of `events`, in order, so a test
// can state what happened and in which order. Replies come from a script per command; a command
// without one gets an invalid reply (as many spaces as asked for).
class FakeServices final : public ServerServices {
  public:
    explicit FakeServices(SharedState& state) : state_(state) {}

    std::vector<std::string> events;
    std::vector<std::string> logLines;
    std::map<std::string, std::deque<std::string>> replies;
    std::map<std::wstring, std::wstring> registry;
    std::int64_t now = 1'000'000;
    // Readings handed out before `now`, one per call.
    std::deque<std::int64_t> clockReadings;
    bool deviceInfoSupported = true;
    bool registryFails = false;
    std::function<void(const std::wstring&, const std::wstring&)> onRegistryWrite;
    std::function<void()> onHint;
    std::function<void()> onReadResponse;

    void SendCommand(std::string_view command) override {
        lastCommand_ = std::string(command);
        events.push_back("send " + lastCommand_);
    }

    void ReadResponse(std::int32_t expectedLength) override {
        events.push_back("read " + std::to_string(expectedLength));
        std::deque<std::string>& scripted = replies[lastCommand_];
        if (scripted.empty()) {
            state_.lastReply = std::string(static_cast<std::size_t>(expectedLength), ' ');
        } else {
            state_.lastReply = scripted.front();
            scripted.pop_front();
        }
        if (onReadResponse)
            onReadResponse();
    }

    void ParseDeviceInfo() override {
        events.push_back("parse device info");
        state_.deviceReady = deviceInfoSupported;
    }

    void WriteRegistry(std::wstring_view name, std::wstring_view value) override {
        if (registryFails)
            throw std::runtime_error("registry store failed");
        events.push_back("registry " + std::string(name.begin(), name.end()) + "=" +
                         std::string(value.begin(), value.end()));
        if (onRegistryWrite)
            onRegistryWrite(std::wstring(name), std::wstring(value));
        registry[std::wstring(name)] = value;
    }

    void ShowHintDialog(const std::string& title, const std::string& message) override {
        events.push_back("hint " + title + " | " + message);
        if (onHint)
            onHint();
    }

    void WriteLog(const std::string& line) noexcept override { logLines.push_back(line); }

    std::int64_t GetJulianMilliseconds() override {
        if (clockReadings.empty())
            return now;
        const std::int64_t reading = clockReadings.front();
        clockReadings.pop_front();
        return reading;
    }

  private:
    SharedState& state_;
    std::string lastCommand_;
};

class FakeWindow final : public WindowActions {
  public:
    explicit FakeWindow(std::vector<std::string>& events) : events_(events) {}
    void UpdatePositionLabel() override { events_.push_back("position label"); }
    void RestoreAndActivate() override { events_.push_back("restore and activate"); }
    void CloseFromAnyThread() override { events_.push_back("close"); }

  private:
    std::vector<std::string>& events_;
};

} // namespace qfw::bridge::testing
