#pragma once

#include "shared_queue.h"

#include <string>
#include <vector>

namespace qfw::queueclient {

struct PlannedCommand {
    std::string text;
    int replyLength;
};

// "CMD=LEN,CMD=LEN": each command with the length of its reply (split at the last '=').
// Throws Failure(Usage) for an empty list, a missing length or a command out of range.
std::vector<PlannedCommand> ParseCommandList(const std::wstring& list);

struct LoadPlan {
    int count;
    int outstanding;
    std::vector<PlannedCommand> commands;
    DWORD timeoutMs;
    int pollMicroseconds;
};

struct LoadResult {
    int sent = 0;
    int completed = 0;
    int lost = 0;
    int misplaced = 0;
    double elapsedMs = 0;
    // Of the completed commands, in the order they were sent.
    std::vector<double> roundTripsMs;
};

// Sends `count` commands, cycling through the list, with at most `outstanding` of them waiting
// for their replies at any time, and judges every reply. A command whose mark does not come
// within the time-out is lost; the run goes on with the others. After its release, the run
// touches only the slots of its own commands.
LoadResult RunLoad(const SharedQueue& queue, const LoadPlan& plan);

} // namespace qfw::queueclient
