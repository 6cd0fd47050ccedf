/*
 * Runs SerialLink against a scripted port and checks what each exchange leaves behind: the last
 * reply, the log lines, the run of invalid replies, the restart flags and the bytes still unread.
 * SendCommand goes first because its input discard drops the waiting bytes; ReadResponse then
 * consumes the timeline one byte or event at a time. State and log belong to LinkUnderTest, so a
 * test can preset counters and flags before the call. Further tests cover failing port steps, a
 * null port, lengths outside the buffer and the limit of twenty invalid replies in a row.
 */
#include "serial_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace qfw {
namespace {

// What the line does after the command's discard, in order.
struct Arrives {
    // Handed out one byte per read. An empty string is skipped and costs neither a time-out nor an
    // extra read.
    std::string bytes;
};
// Makes a single read give nullopt; the next read goes on with the event after it.
struct TimesOut {};
// Makes a single read throw. That read counts in Reads() but not in TimeOutsWaited().
struct ReadFails {};
using Event = std::variant<Arrives, TimesOut, ReadFails>;

// A step marked here is still recorded in Steps() before it throws, so a test can tell a failed
// step from one that was skipped.
struct FailingSteps {
    bool discardInput = false;
    bool discardOutput = false;
    bool write = false;
};

// A wheel on a scripted line. Bytes that arrived before the command wait in the input buffer until
// a discard drops them; the timeline is what arrives after that. Past its end the wheel is silent:
// every read times out.
class ScriptedPort final : public BytePort {
  public:
    ScriptedPort(std::string waitingBeforeCommand, std::vector<Event> timeline, FailingSteps failing = {})
        : waiting_(std::move(waitingBeforeCommand)), timeline_(timeline.begin(), timeline.end()),
          failing_(failing) {}

    // When this fails, the waiting bytes stay and are the first ones read.
    void DiscardInput() override {
        steps_.push_back("discard input");
        if (failing_.discardInput)
            throw std::system_error(std::make_error_code(std::errc::io_error), "discard input");
        // The timeline is left alone: an arrival in it comes after the discard, which is how a
        // late tail such as "05#" can still end up in front of the real reply.
        waiting_.clear();
    }

    void DiscardOutput() override {
        steps_.push_back("discard output");
        if (failing_.discardOutput)
            throw std::system_error(std::make_error_code(std::errc::io_error), "discard output");
    }

    // Steps() shows the attempt even when it fails, while Written() holds only bytes whose write
    // succeeded.
    void Write(std::string_view bytes) override {
        steps_.push_back("write " + std::string(bytes));
        if (failing_.write)
            throw std::system_error(std::make_error_code(std::errc::io_error), "write");
        written_ += bytes;
    }

    // Serves waiting bytes first, then the timeline in order. Only after both are used up does the
    // endless silence begin.
    std::optional<std::uint8_t> ReadByte() override {
        ++reads_;
        if (!waiting_.empty())
            return Take(waiting_);
        while (!timeline_.empty()) {
            Event& next = timeline_.front();
            if (auto* arrival = std::get_if<Arrives>(&next)) {
                // Take empties an arrival but leaves it at the front, so the next read has to
                // remove it here; taking from the empty string would be undefined.
                if (arrival->bytes.empty()) {
                    timeline_.pop_front();
                    continue;
                }
                return Take(arrival->bytes);
            }
            // The kind is copied before pop_front, since the pop destroys the event that next
            // refers to. Popping before the throw makes the failure happen once, and a later read
            // reaches the bytes behind it.
            const bool fails = std::holds_alternative<ReadFails>(next);
            timeline_.pop_front();
            if (fails)
                throw std::system_error(std::make_error_code(std::errc::io_error), "read");
            ++timeOuts_;
            return std::nullopt;
        }
        ++timeOuts_;
        return std::nullopt;
    }

    const std::vector<std::string>& Steps() const { return steps_; }
    const std::string& Written() const { return written_; }
    int Reads() const { return reads_; }
    int TimeOutsWaited() const { return timeOuts_; }

    // What the link has not read: still waiting in the input buffer or yet to arrive.
    std::string Unread() const {
        // Joined in the order in which the bytes would be read. Time-outs and failures add
        // nothing, so after "05#\r\n" and a three-byte read the rest is "\r\n".
        std::string rest = waiting_;
        for (const Event& event : timeline_) {
            if (const auto* arrival = std::get_if<Arrives>(&event))
                rest += arrival->bytes;
        }
        return rest;
    }

  private:
    // Needs a non-empty string. The cast keeps high bytes positive: "\xB0" is handed out as 176
    // even where char is signed.
    static std::uint8_t Take(std::string& bytes) {
        const auto byte = static_cast<std::uint8_t>(bytes.front());
        bytes.erase(0, 1);
        return byte;
    }

    std::string waiting_;
    std::deque<Event> timeline_;
    FailingSteps failing_;
    std::vector<std::string> steps_;
    std::string written_;
    int reads_ = 0;
    int timeOuts_ = 0;
};

// Members are initialised in the order declared, so state and log must stand before the link that
// uses them. The lambda captures this, so a copied or moved object would still log into the first
// one.
struct LinkUnderTest {
    SharedState state;
    std::vector<std::string> log;
    SerialLink link{state, [this](const std::string& line) { log.push_back(line); }};
};

// Logged as a line of its own, followed by a line with the text that was received, which may be
// empty.
const std::string kInvalid = "ERROR: Received invalid response:";
const std::string kRestarting = "ERROR: Restarting ....";
// A start other than 0 keeps three outcomes apart: a valid reply resets to 0, an invalid one gives
// 4, and a length of 0 leaves 3.
constexpr std::int32_t kEarlierInvalidReplies = 3;

struct ExchangeCase {
    const char* name;
    std::string command;
    std::int32_t expectedLength;
    std::string waitingBeforeCommand;
    std::vector<Event> timeline;
    // For an invalid reply this is expectedLength spaces; what really came is seen only in the
    // log.
    std::string lastReply;
    std::vector<std::string> log;
    std::int32_t invalidCountAfter;
    // Counts silent reads only. The case with a failed read therefore expects 0, while the same
    // bytes split by a time-out expect 1.
    int timeOutsWaited;
    std::string leftInPort;
};

// Every exchange starts after kEarlierInvalidReplies invalid replies in a row.
const ExchangeCase kExchangeCases[] = {
    {"length 0: sent and logged, nothing read", ":WM03#", 0, "7", {Arrives{"1"}}, "", {":WM03#"}, 3, 0, "1"},
    {"two digits and the end mark", ":WP#", 3, "07#", {Arrives{"05#"}}, "05#", {":WP#", "05#"}, 0, 0, ""},
    {"0 for length 1", ":WM03#", 1, "", {Arrives{"0"}}, "0", {":WM03#", "0"}, 0, 0, ""},
    {"1 for length 1", ":WM03#", 1, "", {Arrives{"1"}}, "1", {":WM03#", "1"}, 0, 0, ""},
    {"end mark for length 1", ":WM03#", 1, "", {Arrives{"#"}}, " ", {":WM03#", kInvalid, "#"}, 4, 0, ""},
    {"letter for length 1", ":WM03#", 1, "", {Arrives{"A"}}, " ", {":WM03#", kInvalid, "A"}, 4, 0, ""},
    {"line end before the 1", ":WM03#", 1, "", {Arrives{"\r1"}}, "1", {":WM03#", "1"}, 0, 0, ""},
    {"end mark inside an aligned reply",
     ":WP#",
     3,
     "",
     {Arrives{"1##"}},
     "   ",
     {":WP#", kInvalid, "1##"},
     4,
     0,
     ""},
    {"silent wheel: two time-outs, empty text logged",
     ":DeviceInfo#",
     13,
     "",
     {},
     std::string(13, ' '),
     {":DeviceInfo#", kInvalid, ""},
     4,
     2,
     ""},
    {"late tail of an earlier reply in front of the reply",
     ":DeviceInfo#",
     13,
     "ABCDEF980100#",
     {Arrives{"05#"}, Arrives{"ABCDEFGHIJKL#"}},
     "ABCDEFGHIJKL#",
     {":DeviceInfo#", "ABCDEFGHIJKL#"},
     0,
     0,
     ""},
    {"slow reply completed after a time-out",
     ":WP#",
     3,
     "",
     {Arrives{"1"}, TimesOut{}, Arrives{"2#"}},
     "12#",
     {":WP#", "12#"},
     0,
     1,
     ""},
    {"failed read ends the read like a time-out",
     ":WP#",
     3,
     "",
     {Arrives{"1"}, ReadFails{}, Arrives{"2#"}},
     "12#",
     {":WP#", "12#"},
     0,
     0,
     ""},
    {"realigned reply judged by its length alone",
     ":WP#",
     3,
     "",
     {Arrives{"1"}, TimesOut{}, Arrives{"#2"}},
     "1#2",
     {":WP#", "1#2"},
     0,
     1,
     ""},
    {"three letters without end mark", ":WP#", 3, "", {Arrives{"ABC"}}, "ABC", {":WP#", "ABC"}, 0, 0, ""},
    {"line end after the end mark stays in the port",
     ":WP#",
     3,
     "",
     {Arrives{"05#\r\n"}},
     "05#",
     {":WP#", "05#"},
     0,
     0,
     "\r\n"},
    {"byte above 0x7F reads as a question mark",
     ":WP#",
     3,
     "",
     {Arrives{"\xB0"
              "5#"}},
     "?5#",
     {":WP#", "?5#"},
     0,
     0,
     ""},
    // The tail "12#" of the first read must not pass for the missing end of the fragment.
    {"stale tail cannot complete a fragment",
     ":DeviceInfo#",
     13,
     "",
     {Arrives{"12#ABCDEFGHIJ"}},
     std::string(13, ' '),
     {":DeviceInfo#", kInvalid, "ABCDEFGHIJ"},
     4,
     1,
     ""},
    {"stale end mark cannot finish a partly completed fragment",
     ":WP#",
     3,
     "",
     {Arrives{"9#AB"}},
     "   ",
     {":WP#", kInvalid, "AB"},
     4,
     1,
     ""},
};

// The late-tail case shows the second read at work: "05#" and the 13-byte reply make 16 bytes, so
// the first 13 read end in "J" and three more bring "KL#". In the stale-tail case the first 13
// bytes hold only the ten letters of the new reply; the read for the missing three times out, and
// the ten letters are logged as invalid.
TEST(SerialLinkExchange, JudgesEachReplyByItsExpectedLengthAndEndMark) {
    for (const ExchangeCase& c : kExchangeCases) {
        SCOPED_TRACE(c.name);
        LinkUnderTest t;
        t.state.consecutiveInvalidCount = kEarlierInvalidReplies;
        // Set beforehand so the last two checks prove something: even a fourth invalid reply in a
        // row must neither clear this flag nor request a restart.
        t.state.deviceReady = true;
        ScriptedPort port(c.waitingBeforeCommand, c.timeline);

        t.link.SendCommand(&port, c.command);
        t.link.ReadResponse(&port, c.expectedLength);

        EXPECT_EQ(port.Written(), c.command);
        EXPECT_EQ(t.state.lastReply, c.lastReply);
        EXPECT_EQ(t.log, c.log);
        EXPECT_EQ(t.state.consecutiveInvalidCount, c.invalidCountAfter);
        EXPECT_EQ(port.TimeOutsWaited(), c.timeOutsWaited);
        EXPECT_EQ(port.Unread(), c.leftInPort);
        EXPECT_TRUE(t.state.deviceReady);
        EXPECT_FALSE(t.state.restartRequested);
    }
}

// The two bytes "\xC3\xA9" are one accented letter in UTF-8. Each byte above 0x7F goes out as its
// own question mark, while the log keeps the command as it was given.
TEST(SerialLinkSend, DiscardsBothBuffersThenWritesTheCommandAsAscii) {
    LinkUnderTest t;
    ScriptedPort port("", {});
    t.link.SendCommand(&port, ":WM\xC3\xA9#");
    EXPECT_EQ(port.Steps(), (std::vector<std::string>{"discard input", "discard output", "write :WM??#"}));
    EXPECT_EQ(t.log, std::vector<std::string>{":WM\xC3\xA9#"});
}

struct SendFailureCase {
    const char* name;
    FailingSteps failing;
};

// Steps() must list the three steps in the same order whichever of them throws, and the reply must
// still be read and accepted.
TEST(SerialLinkSend, AFailingStepIsIgnoredAndTheOthersAndTheReadStillRun) {
    const SendFailureCase cases[] = {
        {"discard input fails", {true, false, false}},
        {"discard output fails", {false, true, false}},
        {"write fails", {false, false, true}},
        {"all three fail", {true, true, true}},
    };
    for (const SendFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkUnderTest t;
        ScriptedPort port("", {Arrives{"05#"}}, c.failing);

        t.link.SendCommand(&port, ":WP#");
        t.link.ReadResponse(&port, 3);

        EXPECT_EQ(port.Steps(), (std::vector<std::string>{"discard input", "discard output", "write :WP#"}));
        EXPECT_EQ(t.state.lastReply, "05#");
        EXPECT_EQ(t.log, (std::vector<std::string>{":WP#", "05#"}));
    }
}

// The command is logged although it goes nowhere. The read then counts as one invalid reply, from
// 0 to 1, with three spaces as the reply and an empty received text.
TEST(SerialLinkWithoutPort, SendsNothingAndReadsAnInvalidEmptyReply) {
    LinkUnderTest t;
    t.link.SendCommand(nullptr, ":WP#");
    t.link.ReadResponse(nullptr, 3);
    EXPECT_EQ(t.state.lastReply, "   ");
    EXPECT_EQ(t.log, (std::vector<std::string>{":WP#", kInvalid, ""}));
    EXPECT_EQ(t.state.consecutiveInvalidCount, 1);
}

struct OutOfRangeCase {
    std::int32_t expectedLength;
    // Calls of ReadByte made before the exception: a length of 100 or more stops after 99 bytes, a
    // negative one before the first.
    int firstReadBytes;
};

TEST(SerialLinkRead, LengthOutsideTheBufferRaisesAfterTheFirstReadAndChangesNothingElse) {
    const OutOfRangeCase cases[] = {
        {100, 99},
        {std::numeric_limits<std::int32_t>::max(), 99},
        {-1, 0},
    };
    for (const OutOfRangeCase& c : cases) {
        SCOPED_TRACE(c.expectedLength);
        LinkUnderTest t;
        t.state.consecutiveInvalidCount = kEarlierInvalidReplies;
        t.state.lastReply = "05#";
        // At 120 bytes the line holds more than the 99 that are read, so the count shows the limit
        // of the read and not the end of the script.
        ScriptedPort port("", {Arrives{std::string(120, '5')}});

        EXPECT_THROW(t.link.ReadResponse(&port, c.expectedLength), std::out_of_range);

        EXPECT_EQ(port.Reads(), c.firstReadBytes);
        // The earlier "05#" is already gone when the exception leaves ReadResponse, so a caller
        // that catches it finds an empty reply.
        EXPECT_EQ(t.state.lastReply, "");
        EXPECT_TRUE(t.log.empty());
        EXPECT_EQ(t.state.consecutiveInvalidCount, kEarlierInvalidReplies);
    }
}

// Adds one invalid reply. No command is sent, so below the restart limit the log grows by two
// lines: the error and an empty text.
void ReadFromSilentWheel(LinkUnderTest& t) {
    ScriptedPort port("", {});
    t.link.ReadResponse(&port, 3);
}

void ReadValidPosition(LinkUnderTest& t) {
    ScriptedPort port("", {Arrives{"05#"}});
    t.link.ReadResponse(&port, 3);
}

long RestartLines(const LinkUnderTest& t) {
    return std::count(t.log.begin(), t.log.end(), kRestarting);
}

// Stays one short of the limit. The valid reply must bring the count back to 0, so a later run
// starts afresh.
TEST(SerialLinkInvalidRun, NineteenInvalidRepliesAndThenAValidOneRequestNoRestart) {
    LinkUnderTest t;
    t.state.deviceReady = true;
    for (int i = 0; i < 19; ++i)
        ReadFromSilentWheel(t);
    EXPECT_EQ(t.state.consecutiveInvalidCount, 19);

    ReadValidPosition(t);

    EXPECT_EQ(t.state.consecutiveInvalidCount, 0);
    EXPECT_EQ(RestartLines(t), 0);
    EXPECT_TRUE(t.state.deviceReady);
    EXPECT_FALSE(t.state.restartRequested);
}

TEST(SerialLinkInvalidRun, TheTwentiethInvalidReplyInARowAndEachOneAfterItRequestARestart) {
    LinkUnderTest t;
    t.state.deviceReady = true;
    for (int i = 0; i < 19; ++i)
        ReadFromSilentWheel(t);
    EXPECT_EQ(RestartLines(t), 0);
    EXPECT_TRUE(t.state.deviceReady);

    ReadFromSilentWheel(t);
    EXPECT_FALSE(t.state.deviceReady);
    EXPECT_TRUE(t.state.restartRequested);
    EXPECT_EQ(RestartLines(t), 1);
    // The restart line comes after the two lines of the invalid reply. Twenty replies have logged
    // 41 lines by now, so stepping back three from the end stays inside the vector.
    EXPECT_EQ(std::vector<std::string>(t.log.end() - 3, t.log.end()),
              (std::vector<std::string>{kInvalid, "", kRestarting}));

    // Both flags are put back by hand so that the next invalid reply has to set them again. The
    // count is left alone and goes on to 21, because a restart request does not reset it.
    t.state.deviceReady = true;
    t.state.restartRequested = false;
    ReadFromSilentWheel(t);
    EXPECT_FALSE(t.state.deviceReady);
    EXPECT_TRUE(t.state.restartRequested);
    EXPECT_EQ(RestartLines(t), 2);
    EXPECT_EQ(t.state.consecutiveInvalidCount, 21);
}

// One more invalid reply at the largest value must raise; a plain signed increment there would be
// undefined behaviour.
TEST(SerialLinkInvalidRun, CountingPastTheLargestNumberTraps) {
    LinkUnderTest t;
    t.state.consecutiveInvalidCount = std::numeric_limits<std::int32_t>::max();
    EXPECT_THROW(ReadFromSilentWheel(t), std::overflow_error);
}

} // namespace
} // namespace qfw
