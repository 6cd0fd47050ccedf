// QueueClient: a producer of the server's shared-memory command queue, following the protocol
// that the ASCOM driver follows. It reports as JSON lines on standard output.
//
//   QueueClient send COMMAND REPLY_LENGTH       one command and its reply
//   QueueClient load --count N --outstanding K --commands "CMD=LEN,CMD=LEN" [--times]
//                                               N commands, at most K waiting at a time, every
//                                               reply judged by its length and form
//   QueueClient raw COMMAND_LENGTH_BYTE REPLY_LENGTH_BYTE [TEXT]
//                                               a slot with any length bytes; TEXT may carry
//                                               \xHH escapes for single bytes
//   QueueClient hold MILLISECONDS               takes the pointer mutex for that long
//   QueueClient abandon                         takes the pointer mutex and ends without release
//   QueueClient pointer                         the command pointer, read under the mutex
//
// --timeout-ms bounds the wait for the mutex and, separately, for each completion mark
// (default 5000, for load 10000). --poll-us chooses how a mark is watched: 0 (the default)
// spins, yielding the core to any ready thread between reads, so that the round trip measures
// the server and not the client's sleep granularity; a value above 0 sleeps that many
// microseconds between reads, for machines where spinning clients would starve the server.
//
// Exit codes: 0 success, 1 usage error, 2 time-out waiting for the mutex or a reply, 3 the
// shared objects do not exist, 4 a check failed (load: a reply lost or misplaced; or the
// pointer names no slot).

#include "arguments.h"
#include "command_slot.h"
#include "json_line.h"
#include "load_run.h"
#include "round_trip_stats.h"
#include "shared_queue.h"
#include "text.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace qfw::queueclient {
namespace {

using json::JsonLine;

constexpr int kDefaultTimeoutMs = 5'000;
constexpr int kDefaultLoadTimeoutMs = 10'000;
constexpr int kLongestWaitMs = 24 * 60 * 60 * 1000;
constexpr int kLongestPollUs = 1'000'000;

void Print(const JsonLine& line) {
    const std::string text = line.Line();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

DWORD TimeoutOf(const Arguments& arguments, int fallback = kDefaultTimeoutMs) {
    return static_cast<DWORD>(arguments.OptionNumber(L"timeout-ms", fallback, 0, kLongestWaitMs));
}

int PollOf(const Arguments& arguments) {
    return arguments.OptionNumber(L"poll-us", 0, 0, kLongestPollUs);
}

// Watches the slot's completion mark until it is done, or until `timeoutMs` after the release;
// the moment the mark was seen, or nothing when it did not come.
std::optional<double> AwaitMark(const SharedQueue& queue, const Ticket& ticket, DWORD timeoutMs,
                                const MarkPause& pause) {
    while (true) {
        if (queue.Mark(ticket.slot) == kCompletionMarkDone)
            return NowMs();
        if (NowMs() - ticket.releasedAtMs > timeoutMs)
            return std::nullopt;
        pause();
    }
}

ExitCode Send(const Arguments& arguments) {
    arguments.Expect(2, 2, {L"timeout-ms", L"poll-us"});
    const std::string command = AsciiText(arguments.Positional(0));
    if (command.size() > static_cast<std::size_t>(kMaxCommandLength))
        throw Failure(ExitCode::Usage, "a command has at most 99 characters");
    const int replyLength = arguments.PositionalNumber(1, 0, kMaxReplyLength);
    const DWORD timeoutMs = TimeoutOf(arguments);
    const MarkPause pause(PollOf(arguments));

    const SharedQueue queue = SharedQueue::Open();
    const Ticket ticket = queue.Enqueue(
        FillSlot(static_cast<std::uint8_t>(command.size()), static_cast<std::uint8_t>(replyLength), command),
        timeoutMs);
    const std::optional<double> seenAtMs = AwaitMark(queue, ticket, timeoutMs, pause);
    if (!seenAtMs)
        throw Failure(ExitCode::TimedOut, "no reply in slot " + std::to_string(ticket.slot) + " within " +
                                              std::to_string(timeoutMs) + " ms");
    // The reply of an empty command is whatever the server left there.
    const std::size_t replyLimit =
        command.empty() ? kReplyTextCapacity : static_cast<std::size_t>(replyLength);
    Print(JsonLine()
              .Number("slot", ticket.slot)
              .Number("pointer", ticket.pointer)
              .Bytes("reply", ReplyText(queue.Slot(ticket.slot), replyLimit))
              .Decimal("round_trip_ms", *seenAtMs - ticket.releasedAtMs));
    return ExitCode::Success;
}

ExitCode Load(const Arguments& arguments) {
    arguments.Expect(0, 0, {L"count", L"outstanding", L"commands", L"timeout-ms", L"poll-us", L"times"});
    const LoadPlan plan{
        ParseBoundedNumber(arguments.Option(L"count"), 1, 1'000'000'000, "--count"),
        ParseBoundedNumber(arguments.Option(L"outstanding"), 1, kSlotCount - 1, "--outstanding"),
        ParseCommandList(arguments.Option(L"commands")),
        TimeoutOf(arguments, kDefaultLoadTimeoutMs),
        PollOf(arguments),
    };

    const SharedQueue queue = SharedQueue::Open();
    const LoadResult result = RunLoad(queue, plan);
    const RoundTripStats stats = Summarise(result.roundTripsMs);
    const std::optional<double> perSecond =
        result.elapsedMs > 0 ? std::optional<double>(result.completed * 1000.0 / result.elapsedMs)
                             : std::nullopt;
    Print(JsonLine()
              .Number("sent", result.sent)
              .Number("completed", result.completed)
              .Number("lost", result.lost)
              .Number("misplaced", result.misplaced)
              .Decimal("elapsed_ms", result.elapsedMs)
              .Decimal("per_s", perSecond)
              .Decimal("median_ms", stats.medianMs)
              .Decimal("p99_ms", stats.p99Ms)
              .Decimal("max_ms", stats.maxMs));
    if (arguments.HasOption(L"times"))
        Print(JsonLine().Decimals("round_trip_ms", result.roundTripsMs));
    return result.lost > 0 || result.misplaced > 0 ? ExitCode::CheckFailed : ExitCode::Success;
}

ExitCode Raw(const Arguments& arguments) {
    arguments.Expect(2, 3, {L"timeout-ms", L"poll-us"});
    const int commandLength = arguments.PositionalNumber(0, 0, 255);
    const int replyLength = arguments.PositionalNumber(1, 0, 255);
    const std::string text =
        arguments.PositionalCount() == 3 ? DecodeByteEscapes(arguments.Positional(2)) : "";
    const DWORD timeoutMs = TimeoutOf(arguments);
    const MarkPause pause(PollOf(arguments));

    const SharedQueue queue = SharedQueue::Open();
    const Ticket ticket = queue.Enqueue(
        FillSlot(static_cast<std::uint8_t>(commandLength), static_cast<std::uint8_t>(replyLength), text),
        timeoutMs);
    const bool marked = AwaitMark(queue, ticket, timeoutMs, pause).has_value();
    const std::uint8_t* slot = queue.Slot(ticket.slot);
    const std::string replyBytes(slot + kReplyTextAt, slot + kCompletionMarkAt);
    Print(JsonLine()
              .Number("slot", ticket.slot)
              .Number("mark", queue.Mark(ticket.slot))
              .Bytes("reply_bytes", HexBytes(replyBytes)));
    return marked ? ExitCode::Success : ExitCode::TimedOut;
}

ExitCode Hold(const Arguments& arguments) {
    arguments.Expect(1, 1, {L"timeout-ms"});
    const int holdMs = arguments.PositionalNumber(0, 0, kLongestWaitMs);
    const SharedQueue queue = SharedQueue::Open();
    double heldMs = 0;
    {
        const MutexOwnership owned = queue.Acquire(TimeoutOf(arguments));
        const double takenAtMs = NowMs();
        // Tells a waiting test that the mutex is now taken.
        Print(JsonLine().Flag("holding", true));
        ::Sleep(static_cast<DWORD>(holdMs));
        heldMs = NowMs() - takenAtMs;
    }
    Print(JsonLine().Decimal("held_ms", heldMs));
    return ExitCode::Success;
}

[[noreturn]] void Abandon(const Arguments& arguments) {
    arguments.Expect(0, 0, {L"timeout-ms"});
    const SharedQueue queue = SharedQueue::Open();
    const MutexOwnership owned = queue.Acquire(TimeoutOf(arguments));
    Print(JsonLine().Flag("abandoned", true));
    // Ends every thread at once: the owned mutex is left abandoned, never released.
    ::ExitProcess(static_cast<UINT>(ExitCode::Success));
}

ExitCode Pointer(const Arguments& arguments) {
    arguments.Expect(0, 0, {L"timeout-ms"});
    const SharedQueue queue = SharedQueue::Open();
    Print(JsonLine().Number("pointer", queue.ReadPointer(TimeoutOf(arguments))));
    return ExitCode::Success;
}

ExitCode Run(const Arguments& arguments) {
    const std::map<std::wstring, std::function<ExitCode(const Arguments&)>> commands = {
        {L"send", Send},
        {L"load", Load},
        {L"raw", Raw},
        {L"hold", Hold},
        {L"abandon", [](const Arguments& a) -> ExitCode { Abandon(a); }},
        {L"pointer", Pointer},
    };
    const auto found = commands.find(arguments.Command());
    if (found == commands.end())
        throw Failure(ExitCode::Usage, "unknown command " + win::WideToUtf8(arguments.Command()));
    return found->second(arguments);
}

constexpr char kUsage[] =
    "usage: QueueClient send COMMAND REPLY_LENGTH | load --count N --outstanding K "
    "--commands CMD=LEN,... [--times] | raw COMMAND_LENGTH_BYTE REPLY_LENGTH_BYTE [TEXT] "
    "| hold MILLISECONDS | abandon | pointer   [--timeout-ms N] [--poll-us N]\n";

int Report(ExitCode code, const std::string& what) {
    Print(JsonLine().Bytes("error", what));
    if (code == ExitCode::Usage)
        std::fputs(kUsage, stderr);
    return static_cast<int>(code);
}

} // namespace
} // namespace qfw::queueclient

int wmain(int argc, wchar_t** argv) {
    using namespace qfw::queueclient;
    try {
        return static_cast<int>(Run(Arguments(argc, argv)));
    } catch (const Failure& failure) {
        return Report(failure.code, failure.what());
    } catch (const std::exception& error) {
        return Report(ExitCode::QueueMissing, error.what());
    }
}
