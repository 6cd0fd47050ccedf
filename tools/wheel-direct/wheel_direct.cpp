// WheelDirect: the wheel's own time for one command, measured without the server.
//
//   WheelDirect COMn COMMAND REPLY_LENGTH COUNT
//
// Opens the port with the wheel's line settings, then COUNT times discards the input, writes the
// command and reads REPLY_LENGTH bytes, and prints {"median_ms","p99_ms","replies_ok"} as one
// JSON line. A reply is ok when all its bytes came in time and it ends as the wheel's replies do.
// Exit code 0 on success, 1 when the port cannot be used, 2 for a bad command line.

#include "bench_stats.h"
#include "serial_port.h"
#include "text.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qfw::bench {
namespace {

constexpr DWORD kReadTimeoutMs = 3000;
constexpr long kMaxReplyLength = 99;

struct Arguments {
    std::wstring port;
    std::string command;
    std::size_t replyLength = 0;
    long count = 0;
};

std::optional<long> ParseCount(const wchar_t* text, long lowest, long highest) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<Arguments> ParseArguments(int argc, wchar_t** argv) {
    if (argc != 5)
        return std::nullopt;
    const auto length = ParseCount(argv[3], 1, kMaxReplyLength);
    const auto count = ParseCount(argv[4], 1, 1'000'000);
    if (!length || !count)
        return std::nullopt;
    return Arguments{argv[1], win::WideToUtf8(argv[2]), static_cast<std::size_t>(*length), *count};
}

bool EndsLikeAReply(const std::string& reply) {
    if (reply.size() == 1)
        return reply == "0" || reply == "1";
    return reply.back() == '#' && reply.find('#') == reply.size() - 1;
}

// The reply's bytes as they come; fewer than asked when the wheel falls silent.
std::string ReadReply(win::SerialPort& port, std::size_t length) {
    std::string reply;
    while (reply.size() < length) {
        const std::optional<std::uint8_t> byte = port.ReadByte();
        if (!byte)
            break;
        reply += static_cast<char>(*byte);
    }
    return reply;
}

int Measure(const Arguments& arguments) {
    win::SerialPort port;
    port.SetPortName(arguments.port);
    port.SetReadTimeout(kReadTimeoutMs);
    port.Open();

    const Stopwatch clock;
    std::vector<double> times;
    std::int64_t repliesOk = 0;
    for (long i = 0; i < arguments.count; ++i) {
        port.DiscardInput();
        const std::int64_t start = clock.Now();
        port.Write(arguments.command);
        const std::string reply = ReadReply(port, arguments.replyLength);
        times.push_back(clock.Milliseconds(start, clock.Now()));
        if (reply.size() == arguments.replyLength && EndsLikeAReply(reply))
            ++repliesOk;
    }
    JsonLine()
        .Number("median_ms", Percentile(times, 0.5))
        .Number("p99_ms", Percentile(times, 0.99))
        .Integer("replies_ok", repliesOk)
        .Print();
    return 0;
}

} // namespace
} // namespace qfw::bench

int wmain(int argc, wchar_t** argv) {
    using namespace qfw::bench;
    const std::optional<Arguments> arguments = ParseArguments(argc, argv);
    if (!arguments) {
        std::fputs("usage: WheelDirect COMn COMMAND REPLY_LENGTH(1-99) COUNT\n", stderr);
        return 2;
    }
    try {
        return Measure(*arguments);
    } catch (const std::system_error& error) {
        return PrintError(error.what(), static_cast<DWORD>(error.code().value()));
    } catch (const std::invalid_argument& error) {
        return PrintError(error.what(), ERROR_INVALID_NAME);
    }
}
