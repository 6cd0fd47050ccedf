#include "command_server.h"

#include "enqueue_command.h"
#include "hint_texts.h"

#include "checked.h"
#include "decimal.h"
#include "logged_error.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qfw::bridge {
namespace {

constexpr std::string_view kDeviceInfoCommand = ":DeviceInfo#";
constexpr std::string_view kFirmwareCommand = ":FW1#";
constexpr std::int32_t kFirmwareReplyLength = 13;
constexpr std::size_t kFirmwareCodeLength = 6;
constexpr std::string_view kPositionCommand = ":WP#";
constexpr std::int32_t kPositionReplyLength = 3;
constexpr std::string_view kMovePrefix = ":WM";
constexpr std::size_t kMoveCommandLength = 6;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

CommandServer::CommandServer(SharedState& state, ServerServices& services)
    : state_(state), services_(services) {}

void CommandServer::BeginService(CommandQueue& queue, WindowActions& window) {
    queue_ = &queue;
    window_ = &window;
    firmwareOutdated_ = false;
    motionSettleDeadlineMs_ = 0;
    processedCommandCount_ = 0;
    lastPositionPollMs_ = services_.GetJulianMilliseconds();
}

bool CommandServer::CommandTimer_Elapsed() noexcept {
    try {
        ProcessCommandQueue();
        if (state_.activateRequested.exchange(false))
            Window().RestoreAndActivate();
        if (firmwareOutdated_)
            ShowFirmwareHint();
        if (!state_.deviceReady || state_.shuttingDown) {
            Window().CloseFromAnyThread();
            return false;
        }
        return true;
    } catch (const LoggedError&) {
        // Its line is in the log already (a hint's own window wrote it).
        EndWithRestart(std::nullopt);
    } catch (const std::exception& error) {
        EndWithRestart(error.what());
    } catch (...) {
        EndWithRestart("unknown error in the command timer");
    }
    return false;
}

void CommandServer::ProcessCommandQueue() {
    tickStartMs_ = services_.GetJulianMilliseconds();
    if (const std::optional<PendingCommand> pending = NextPendingCommand())
        Serve(*pending);
    else
        PollWhenDue();
}

void CommandServer::QueryPosition() {
    services_.SendCommand(kPositionCommand);
    services_.ReadResponse(kPositionReplyLength);
    const std::string& reply = state_.lastReply;
    if (reply.size() != static_cast<std::size_t>(kPositionReplyLength) || !IsNumericReply(2))
        return;
    const std::int32_t position = ParseInt32(std::string_view(reply).substr(0, 2)).value();
    filterWheelPosition_ = position;
    services_.WriteRegistry(L"FilterWheelPosition", FormatDecimalWide(position));
    if (services_.GetJulianMilliseconds() > motionSettleDeadlineMs_)
        services_.WriteRegistry(L"FilterWheelInMotion", L"0");
    Window().UpdatePositionLabel();
}

bool CommandServer::IsNumericReply(std::int32_t hashIndex) const {
    const std::string& reply = state_.lastReply;
    if (hashIndex < 0 || static_cast<std::size_t>(hashIndex) >= reply.size())
        return false;
    const auto digits = std::string_view(reply).substr(0, static_cast<std::size_t>(hashIndex));
    return reply[static_cast<std::size_t>(hashIndex)] == '#' &&
           std::all_of(digits.begin(), digits.end(), IsDecimalDigit);
}

CommandQueue& CommandServer::Queue() const {
    if (queue_ == nullptr)
        throw std::logic_error("command server used before its service began");
    return *queue_;
}

WindowActions& CommandServer::Window() const {
    if (window_ == nullptr)
        throw std::logic_error("command server used before its service began");
    return *window_;
}

// Idle ticks cost no lock: only a pointer seen above the count without the lock is read again under
// it, and only that reading guarantees the slot is complete. A negative pointer is idle.
std::optional<CommandServer::PendingCommand> CommandServer::NextPendingCommand() {
    const std::int32_t count = processedCommandCount_;
    if (Queue().PeekPointer() <= count || PointerForServing() <= count)
        return std::nullopt;
    const std::int32_t index = SlotIndexOf(count);
    return PendingCommand{index, Queue().Slot(index)};
}

// A producer that ended while holding the mutex left at most its own slot incomplete, and a slot in
// any state is served safely, so the service goes on; the line is an ERROR because a client died.
std::int32_t CommandServer::PointerForServing() {
    const CommandQueue::LockedPointer pointer = Queue().ReadPointerLocked();
    if (pointer.mutexWasAbandoned) {
        ++abandonedMutexCount_;
        services_.WriteLog("ERROR: Command pointer mutex was abandoned by a client; serving goes on");
    }
    return pointer.value;
}

void CommandServer::Serve(const PendingCommand& pending) {
    const std::optional<std::string> command = ReadSlotCommand(pending.slot);
    if (!command)
        return ServeOutOfFormat(pending);
    if (command->empty())
        return Complete(pending, "");
    const std::optional<std::int32_t> replyLength = ReadSlotReplyLength(pending.slot);
    if (!replyLength)
        return ServeOutOfFormat(pending);
    Exchange(*command, *replyLength);
    HandleSpecialCommand(*command);
    RaiseMotionFlagForMove(*command);
    Complete(pending, state_.lastReply);
}

// Nothing of such a slot goes to the wheel: its text may run into the reply length byte, and its reply
// would not leave room for the mark. The client still gets its mark, so it does not wait for ever.
void CommandServer::ServeOutOfFormat(const PendingCommand& pending) {
    ++outOfFormatSlotCount_;
    services_.WriteLog("ERROR: Command slot " + FormatDecimal(pending.slotIndex) +
                       " out of format (command length " + FormatDecimal(pending.slot[kCommandLengthAt]) +
                       ", reply length " + FormatDecimal(pending.slot[kReplyLengthAt]) +
                       "): answered with an empty reply");
    Complete(pending, "");
}

void CommandServer::Complete(const PendingCommand& pending, const std::string& reply) {
    WriteSlotReply(pending.slot, reply);
    processedCommandCount_ = CheckedAdd(processedCommandCount_.load(), 1);
}

void CommandServer::Exchange(const std::string& command, std::int32_t replyLength) {
    services_.SendCommand(command);
    services_.ReadResponse(replyLength);
}

void CommandServer::HandleSpecialCommand(const std::string& command) {
    if (command == kDeviceInfoCommand)
        ReidentifyWheel();
    else if (command == kFirmwareCommand)
        CheckFirmware();
}

// The firmware query goes through the queue like a client's, into a later slot and a later tick.
void CommandServer::ReidentifyWheel() {
    services_.ParseDeviceInfo();
    if (!state_.deviceReady)
        return;
    firmwareOutdated_ = false;
    EnqueueCommand(Queue(), kFirmwareCommand, kFirmwareReplyLength,
                   [this](const std::string& line) { services_.WriteLog(line); });
}

// The date code of the last full-length reply is kept across replies and restarts, so a reply of
// another length is judged by the code stored before it.
void CommandServer::CheckFirmware() {
    const bool fullLength = state_.lastReply.size() == static_cast<std::size_t>(kFirmwareReplyLength);
    if (fullLength)
        state_.firmwareVersionText = state_.lastReply.substr(0, kFirmwareCodeLength);
    const std::optional<std::int32_t> code =
        state_.firmwareVersionText.empty() ? std::nullopt : ParseInt32(state_.firmwareVersionText);
    if (!code) {
        state_.deviceReady = false;
    } else if (*code >= kOutdatedFirmwareFrom && *code <= kOutdatedFirmwareTo) {
        firmwareOutdated_ = true;
        state_.deviceReady = false;
    } else if (!fullLength) {
        state_.deviceReady = false;
    }
}

void CommandServer::RaiseMotionFlagForMove(const std::string& command) {
    if (!state_.deviceReady || command.size() != kMoveCommandLength || !command.starts_with(kMovePrefix))
        return;
    services_.WriteRegistry(L"FilterWheelInMotion", L"1");
    motionSettleDeadlineMs_ = CheckedAdd(tickStartMs_.load(), kMotionSettleMs);
}

void CommandServer::PollWhenDue() {
    if (CheckedSub(tickStartMs_.load(), lastPositionPollMs_.load()) <= kPositionPollSpacingMs)
        return;
    if (state_.deviceReady)
        QueryPosition();
    lastPositionPollMs_ = services_.GetJulianMilliseconds();
}

void CommandServer::ShowFirmwareHint() {
    if (const std::optional<HintText> hint = FirmwareOutdatedHint(state_.language))
        services_.ShowHintDialog(hint->title, hint->message);
}

// As after the wheel's 20th invalid reply: this main window ends and the server loop starts afresh.
// `unlogged` is the text of a failure that has no ERROR line yet.
void CommandServer::EndWithRestart(std::optional<std::string_view> unlogged) noexcept {
    // The window is closing: a wait that gave up for it ends the service, and nothing restarts.
    if (state_.shuttingDown)
        return;
    if (unlogged) {
        try {
            services_.WriteLog("ERROR: " + std::string(*unlogged));
        } catch (...) {
            // Not even the line could be made; the restart goes on.
        }
    }
    state_.restartRequested = true;
    try {
        if (window_ != nullptr)
            window_->CloseFromAnyThread();
    } catch (...) {
        // The window can no longer be reached; the restart request stands for the server loop.
    }
}

} // namespace qfw::bridge
