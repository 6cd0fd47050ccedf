#pragma once

#include "command_queue.h"
#include "server_seams.h"
#include "shared_state.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qfw::bridge {

// The serving side of the command queue, run by the main window's command timer: one queued
// command per tick to the wheel and its reply back into its slot, or, when nothing is pending, a
// position poll about once a second. Its fields exist once per process and outlive each main
// window; BeginService starts the service of a new window.
class CommandServer {
  public:
    // Idle polls are spaced by more than this, measured from the end of the previous poll.
    static constexpr std::int64_t kPositionPollSpacingMs = 1005;
    // A move command raises the motion flag for at least this long.
    static constexpr std::int64_t kMotionSettleMs = 2000;
    // Firmware date codes (YYMMDD) of wheels that must be updated first, both ends included.
    static constexpr std::int32_t kOutdatedFirmwareFrom = 140102;
    static constexpr std::int32_t kOutdatedFirmwareTo = 230419;

    CommandServer(SharedState& state, ServerServices& services);

    // The main window constructor's part, before its first position poll and before the timer
    // starts: count 0, no motion deadline, firmware not outdated, poll clock from now. The queue
    // and the window must outlive the service.
    void BeginService(CommandQueue& queue, WindowActions& window);

    // One tick of the command timer; true when the timer is to fire again. Nothing escapes: an
    // error ends this main window with a restart request.
    bool CommandTimer_Elapsed() noexcept;
    // One server step: serve one pending slot, or poll the position when idle long enough.
    void ProcessCommandQueue();
    // One ":WP#" poll.
    void QueryPosition();
    // lastReply has '#' at hashIndex and a decimal digit at every index before it.
    bool IsNumericReply(std::int32_t hashIndex) const;

    // Read by the UI thread (position label, nudge buttons) and by the Win32 side.
    std::int32_t FilterWheelPosition() const noexcept { return filterWheelPosition_.load(); }
    std::int32_t ProcessedCommandCount() const noexcept { return processedCommandCount_.load(); }
    bool FirmwareOutdated() const noexcept { return firmwareOutdated_.load(); }
    std::int64_t LastPositionPollMs() const noexcept { return lastPositionPollMs_.load(); }
    std::int64_t MotionSettleDeadlineMs() const noexcept { return motionSettleDeadlineMs_.load(); }
    std::int64_t TickStartMs() const noexcept { return tickStartMs_.load(); }
    // Slots served with an empty reply because they broke the slot format, since the process started.
    std::int64_t OutOfFormatSlotCount() const noexcept { return outOfFormatSlotCount_.load(); }
    // Waits that found the pointer mutex abandoned, since the process started.
    std::int64_t AbandonedMutexCount() const noexcept { return abandonedMutexCount_.load(); }

  private:
    struct PendingCommand {
        std::int32_t slotIndex;
        SlotBytes slot;
    };

    CommandQueue& Queue() const;
    WindowActions& Window() const;
    std::optional<PendingCommand> NextPendingCommand();
    std::int32_t PointerForServing();
    void Serve(const PendingCommand& pending);
    void ServeOutOfFormat(const PendingCommand& pending);
    void Complete(const PendingCommand& pending, const std::string& reply);
    void Exchange(const std::string& command, std::int32_t replyLength);
    void HandleSpecialCommand(const std::string& command);
    void ReidentifyWheel();
    void CheckFirmware();
    void RaiseMotionFlagForMove(const std::string& command);
    void PollWhenDue();
    void ShowFirmwareHint();
    void EndWithRestart(std::optional<std::string_view> unlogged) noexcept;

    SharedState& state_;
    ServerServices& services_;
    CommandQueue* queue_ = nullptr;
    WindowActions* window_ = nullptr;

    std::atomic<std::int32_t> processedCommandCount_{0};
    std::atomic<std::int64_t> tickStartMs_{0};
    std::atomic<std::int64_t> lastPositionPollMs_{0};
    std::atomic<std::int64_t> motionSettleDeadlineMs_{0};
    std::atomic<std::int32_t> filterWheelPosition_{0};
    std::atomic<bool> firmwareOutdated_{false};
    std::atomic<std::int64_t> outOfFormatSlotCount_{0};
    std::atomic<std::int64_t> abandonedMutexCount_{0};
};

} // namespace qfw::bridge
