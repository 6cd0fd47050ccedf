/*
 * Keeps a bounded window of commands in flight on the shared queue. A pass of the loop first tops
 * up the window, then polls the mark of each command in it and drops those completed or lost, so
 * that the next pass can refill it. ParseCommandList has checked the lengths beforehand, which the
 * narrowing to length bytes in SlotFor relies on. An Enqueue that fails throws out of the run, and
 * no result is returned.
 */
#include "load_run.h"

#include "arguments.h"
#include "reply_shape.h"
#include "text.h"

#include <algorithm>
#include <map>

namespace qfw::queueclient {
namespace {

// The index counts sends across the whole run, not places in the list; the command points into the
// plan's list, which must stay unchanged meanwhile.
struct InFlight {
    int index;
    const PlannedCommand* command;
    Ticket ticket;
};

enum class Outcome { Waiting, Completed, Lost };

SlotBytes SlotFor(const PlannedCommand& command) {
    return FillSlot(static_cast<std::uint8_t>(command.text.size()),
                    static_cast<std::uint8_t>(command.replyLength), command.text);
}

class LoadRun {
  public:
    LoadRun(const SharedQueue& queue, const LoadPlan& plan)
        : queue_(queue), plan_(plan), pause_(plan.pollMicroseconds) {}

    LoadResult Run() {
        const double startMs = NowMs();
        while (result_.sent < plan_.count || !inFlight_.empty()) {
            SendWhileRoomLeft();
            // A settled command leaves room that can be filled at once, so the pause is skipped.
            if (!SettleFinished())
                pause_();
        }
        result_.elapsedMs = NowMs() - startMs;
        for (const auto& [index, roundTripMs] : roundTrips_)
            result_.roundTripsMs.push_back(roundTripMs);
        return result_;
    }

  private:
    void SendWhileRoomLeft() {
        while (result_.sent < plan_.count && static_cast<int>(inFlight_.size()) < plan_.outstanding) {
            const PlannedCommand& command = plan_.commands[result_.sent % plan_.commands.size()];
            inFlight_.push_back({result_.sent, &command, queue_.Enqueue(SlotFor(command), plan_.timeoutMs)});
            ++result_.sent;
        }
    }

    // Judges every command whose mark has come or whose time has run out; true when any did.
    bool SettleFinished() {
        // Settle counts and records as it judges, so it must run once per command and pass;
        // remove_if applies its predicate exactly once to each element.
        const auto finished =
            std::remove_if(inFlight_.begin(), inFlight_.end(),
                           [this](const InFlight& sent) { return Settle(sent) != Outcome::Waiting; });
        const bool any = finished != inFlight_.end();
        inFlight_.erase(finished, inFlight_.end());
        return any;
    }

    Outcome Settle(const InFlight& sent) {
        // The mark is looked at before the clock, so a reply found after the time-out still counts
        // as completed.
        if (queue_.Mark(sent.ticket.slot) == kCompletionMarkDone) {
            roundTrips_[sent.index] = NowMs() - sent.ticket.releasedAtMs;
            ++result_.completed;
            // Reads up to the whole field, not the asked length, or an overlong reply would be cut
            // to size and pass.
            const std::string reply = ReplyText(queue_.Slot(sent.ticket.slot), kReplyTextCapacity);
            if (!ReplyFitsCommand(sent.command->text, static_cast<std::size_t>(sent.command->replyLength),
                                  reply))
                ++result_.misplaced;
            return Outcome::Completed;
        }
        if (NowMs() - sent.ticket.releasedAtMs > plan_.timeoutMs) {
            ++result_.lost;
            return Outcome::Lost;
        }
        return Outcome::Waiting;
    }

    const SharedQueue& queue_;
    const LoadPlan& plan_;
    MarkPause pause_;
    LoadResult result_;
    std::vector<InFlight> inFlight_;
    std::map<int, double> roundTrips_;
};

} // namespace

std::vector<PlannedCommand> ParseCommandList(const std::wstring& list) {
    std::vector<PlannedCommand> commands;
    std::size_t start = 0;
    // With <= an empty list or a trailing comma still yields an empty entry, which fails for want
    // of '='.
    while (start <= list.size()) {
        // After the last comma find gives npos, which min turns into the list's end. In
        // ":WP#=3,:FW1#=13" the entries end at 6 and 15; start then becomes 16 and the loop stops.
        const std::size_t end = std::min(list.find(L',', start), list.size());
        const std::wstring entry = list.substr(start, end - start);
        const std::size_t equals = entry.rfind(L'=');
        if (equals == std::wstring::npos)
            throw Failure(ExitCode::Usage,
                          "--commands entry \"" + win::WideToUtf8(entry) + "\" lacks =REPLY_LENGTH");
        const std::string text = AsciiText(entry.substr(0, equals));
        if (text.size() > static_cast<std::size_t>(kMaxCommandLength))
            throw Failure(ExitCode::Usage, "a command has at most 99 characters");
        commands.push_back(
            {text, ParseBoundedNumber(entry.substr(equals + 1), 0, kMaxReplyLength, "a reply length")});
        start = end + 1;
    }
    return commands;
}

LoadResult RunLoad(const SharedQueue& queue, const LoadPlan& plan) {
    return LoadRun(queue, plan).Run();
}

} // namespace qfw::queueclient
