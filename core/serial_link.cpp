#include "serial_link.h"

#include "checked.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qfw {
namespace {

constexpr char kEndMark = '#';
const std::string kInvalidReplyLine = "ERROR: Received invalid response:";
const std::string kRestartLine = "ERROR: Restarting ....";

// Taken new and all zero for every read: a position that received nothing reads as 0, which is
// no reply character.
using ReplyBuffer = std::array<std::uint8_t, SerialLink::kMaxReplyLength>;

// What was received, decoded, and how many of the expected bytes it counts for.
struct Received {
    std::string text;
    std::size_t length = 0;
    bool endMarkInside = false;
};

// A missing port fails each step the way a closed one does, so both take one path.
BytePort& Open(BytePort* port) {
    if (port == nullptr)
        throw std::runtime_error("no serial port");
    return *port;
}

template <typename Step> void IgnoringFailure(Step step) {
    try {
        step();
    } catch (...) {
    }
}

char AsAscii(std::uint8_t byte) {
    return byte > 0x7F ? '?' : static_cast<char>(byte);
}

std::string EncodeAscii(std::string_view text) {
    std::string bytes(text);
    std::replace_if(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; }, '?');
    return bytes;
}

std::string DecodeAscii(const ReplyBuffer& buffer, std::size_t from, std::size_t to) {
    std::string text;
    text.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
        text += AsAscii(buffer[i]);
    return text;
}

// The characters that mark where received data ends; zero bytes, line ends, spaces and
// punctuation do not.
bool IsReplyCharacter(std::uint8_t byte) {
    return byte == kEndMark || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

// Reads one byte into each position from 0 on, up to count bytes but never past the buffer's end.
// A time-out and a failure alike end the read: the wheel has nothing more to give in time.
void ReadInto(BytePort* port, ReplyBuffer& buffer, std::size_t count) {
    const std::size_t limit = std::min(count, buffer.size());
    for (std::size_t position = 0; position < limit; ++position) {
        std::optional<std::uint8_t> byte;
        try {
            byte = Open(port).ReadByte();
        } catch (...) {
        }
        if (!byte)
            return;
        buffer[position] = *byte;
    }
}

// The first read can take no more than the buffer holds, whatever the caller asked for.
void FirstRead(BytePort* port, ReplyBuffer& buffer, std::int32_t expectedLength) {
    if (expectedLength > 0)
        ReadInto(port, buffer, static_cast<std::size_t>(expectedLength));
}

bool IsAligned(const ReplyBuffer& buffer, std::size_t n) {
    return buffer[n - 1] == kEndMark || (n == 1 && (buffer[0] == '0' || buffer[0] == '1'));
}

Received TakeAligned(const ReplyBuffer& buffer, std::size_t n) {
    const auto last = buffer.begin() + (n - 1);
    return {DecodeAscii(buffer, 0, n), n, std::find(buffer.begin(), last, kEndMark) != last};
}

// One past the last reply character among the first count positions; 0 when there is none.
std::size_t EndOfReplyCharacters(const ReplyBuffer& buffer, std::size_t count) {
    for (std::size_t end = count; end > 0; --end) {
        if (IsReplyCharacter(buffer[end - 1]))
            return end;
    }
    return 0;
}

// Behind the last "#" before the final byte begins the current reply; what lies in front of it is
// the tail of an earlier one that arrived late.
std::size_t StartOfCurrentReply(const ReplyBuffer& buffer, std::size_t end) {
    for (std::size_t position = end; position >= 2; --position) {
        if (buffer[position - 2] == kEndMark)
            return position - 1;
    }
    return 0;
}

Received RealignAndComplete(BytePort* port, ReplyBuffer& buffer, std::size_t n) {
    const std::size_t end = EndOfReplyCharacters(buffer, n);
    const std::size_t start = StartOfCurrentReply(buffer, end);
    Received received{DecodeAscii(buffer, start, end), end - start, false};

    const std::size_t missing = n - received.length;
    // What the completion read does not fill must read as zero, as before the first read: otherwise,
    // after a time-out, bytes of the first read would pass as newly received, and a stale tail could
    // complete a fragment on its own.
    std::fill_n(buffer.begin(), missing, std::uint8_t{0});
    ReadInto(port, buffer, missing);
    const std::size_t completed = EndOfReplyCharacters(buffer, missing);
    received.text += DecodeAscii(buffer, 0, completed);
    received.length += completed;
    return received;
}

bool IsValid(const Received& received, std::size_t n) {
    return !received.endMarkInside && received.length == n &&
           (n != 1 || received.text == "0" || received.text == "1");
}

} // namespace

SerialLink::SerialLink(SharedState& state, LogSink log) : state_(state), log_(std::move(log)) {}

void SerialLink::SendCommand(BytePort* port, std::string_view command) {
    log_(std::string(command));
    IgnoringFailure([&] { Open(port).DiscardInput(); });
    IgnoringFailure([&] { Open(port).DiscardOutput(); });
    IgnoringFailure([&] { Open(port).Write(EncodeAscii(command)); });
}

void SerialLink::ReadResponse(BytePort* port, std::int32_t expectedLength) {
    state_.lastReply.clear();
    if (expectedLength == 0)
        return;

    ReplyBuffer buffer{};
    FirstRead(port, buffer, expectedLength);
    if (expectedLength < 0 || expectedLength > kMaxReplyLength)
        throw std::out_of_range("expected reply length outside 0 to 99");

    const auto n = static_cast<std::size_t>(expectedLength);
    Received received = IsAligned(buffer, n) ? TakeAligned(buffer, n) : RealignAndComplete(port, buffer, n);
    const bool valid = IsValid(received, n);
    state_.lastReply = std::move(received.text);

    if (valid) {
        state_.consecutiveInvalidCount = 0;
        log_(state_.lastReply);
    } else {
        log_(kInvalidReplyLine);
        state_.consecutiveInvalidCount = CheckedAdd(state_.consecutiveInvalidCount.load(), std::int32_t{1});
        log_(state_.lastReply);
        state_.lastReply.assign(n, ' ');
    }

    if (state_.consecutiveInvalidCount > kInvalidRepliesTolerated) {
        state_.deviceReady = false;
        state_.restartRequested = true;
        log_(kRestartLine);
    }
}

} // namespace qfw
