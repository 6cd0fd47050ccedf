#include "serial_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qfw {
namespace {

// A line whose every read is scripted: a byte, or a time-out (nullopt). Past the script the wheel
// is silent.
class RandomLine final : public BytePort {
  public:
    explicit RandomLine(std::deque<std::optional<std::uint8_t>> reads) : reads_(std::move(reads)) {}

    void DiscardInput() override {}
    void DiscardOutput() override {}
    void Write(std::string_view) override {}

    std::optional<std::uint8_t> ReadByte() override {
        ++readCount_;
        if (reads_.empty()) {
            ++timeOuts_;
            return std::nullopt;
        }
        const std::optional<std::uint8_t> next = reads_.front();
        reads_.pop_front();
        if (!next)
            ++timeOuts_;
        return next;
    }

    int ReadCount() const { return readCount_; }
    int TimeOuts() const { return timeOuts_; }

  private:
    std::deque<std::optional<std::uint8_t>> reads_;
    int readCount_ = 0;
    int timeOuts_ = 0;
};

// Random lines as a wheel with faults makes them: well-formed replies of any length, late tails of
// earlier replies, noise weighted toward what matters to the framing ("#", digits, letters, line
// ends, zero and high bytes) and time-outs anywhere, all from one fixed seed.
class LineMaker {
  public:
    explicit LineMaker(std::uint32_t seed) : random_(seed) {}

    std::int32_t Length() { return Uniform(0, SerialLink::kMaxReplyLength); }

    std::string WellFormedReply(std::int32_t length) {
        if (length == 1)
            return Uniform(0, 1) == 0 ? "0" : "1";
        std::string reply;
        for (std::int32_t i = 0; i + 1 < length; ++i)
            reply += static_cast<char>(Uniform(0, 1) == 0 ? '0' + Uniform(0, 9) : 'A' + Uniform(0, 25));
        if (length > 0)
            reply += '#';
        return reply;
    }

    std::deque<std::optional<std::uint8_t>> Line(std::int32_t expected) {
        std::deque<std::optional<std::uint8_t>> line;
        const int segments = Uniform(0, 5);
        for (int i = 0; i < segments; ++i)
            AddSegment(line, expected);
        return line;
    }

  private:
    void AddSegment(std::deque<std::optional<std::uint8_t>>& line, std::int32_t expected) {
        switch (Uniform(0, 4)) {
        case 0:
            AddBytes(line, WellFormedReply(expected));
            break;
        case 1:
            AddBytes(line, LateTail());
            break;
        case 2:
            AddBytes(line, Noise());
            break;
        case 3:
            for (int i = Uniform(1, 3); i > 0; --i)
                line.push_back(std::nullopt);
            break;
        default:
            AddBytes(line,
                     WellFormedReply(expected).substr(0, static_cast<std::size_t>(Uniform(0, expected))));
            line.push_back(std::nullopt);
            break;
        }
    }

    std::string LateTail() {
        const std::string earlier = WellFormedReply(Uniform(1, SerialLink::kMaxReplyLength));
        return earlier.substr(static_cast<std::size_t>(Uniform(0, static_cast<int>(earlier.size()) - 1)));
    }

    std::string Noise() {
        static const std::string kFramingBytes{"#0199AZaz\r\n \x00\xFF", 15};
        std::string noise;
        for (int i = Uniform(1, 120); i > 0; --i) {
            noise += Uniform(0, 3) == 0 ? static_cast<char>(Uniform(0, 255))
                                        : kFramingBytes[static_cast<std::size_t>(Uniform(0, 14))];
        }
        return noise;
    }

    static void AddBytes(std::deque<std::optional<std::uint8_t>>& line, const std::string& bytes) {
        for (char c : bytes)
            line.push_back(static_cast<std::uint8_t>(c));
    }

    int Uniform(int lowest, int highest) {
        return std::uniform_int_distribution<int>(lowest, highest)(random_);
    }

    std::mt19937 random_;
};

struct LinkUnderTest {
    SharedState state;
    SerialLink link{state, [](const std::string&) {}};
};

constexpr std::int32_t kEarlierInvalidReplies = 3;

struct Outcome {
    std::string reply;
    bool valid = false;
    int reads = 0;
    int timeOuts = 0;
};

Outcome Exchange(std::deque<std::optional<std::uint8_t>> line, std::int32_t expected) {
    LinkUnderTest t;
    t.state.consecutiveInvalidCount = kEarlierInvalidReplies;
    RandomLine port(std::move(line));
    t.link.ReadResponse(&port, expected);
    return {t.state.lastReply, t.state.consecutiveInvalidCount == 0, port.ReadCount(), port.TimeOuts()};
}

bool IsBlank(const std::string& reply) {
    return std::all_of(reply.begin(), reply.end(), [](char c) { return c == ' '; });
}

// Whatever the line does, a reply has the length asked for, a valid one is never the blank
// stand-in of an invalid one, and no exchange reads more than twice the expected length or waits
// more than two time-outs. Under the sanitizers this also proves no read past the reply buffer.
TEST(SerialLinkFuzz, AnyLineGivesAReplyOfTheExpectedLengthWithinBoundedReads) {
    LineMaker maker(20240117);
    for (int run = 0; run < 10'000; ++run) {
        const std::int32_t expected = maker.Length();
        const auto line = maker.Line(expected);
        SCOPED_TRACE("run " + std::to_string(run) + ", expected length " + std::to_string(expected));

        const Outcome outcome = Exchange(line, expected);

        ASSERT_EQ(outcome.reply.size(), static_cast<std::size_t>(expected));
        ASSERT_LE(outcome.reads, 2 * expected);
        ASSERT_LE(outcome.timeOuts, 2);
        if (expected > 0) {
            ASSERT_NE(outcome.valid, IsBlank(outcome.reply)) << '"' << outcome.reply << '"';
        }
    }
}

// A well-formed reply at the head of the line is taken as it is, whatever follows it.
TEST(SerialLinkFuzz, AWellFormedReplyFirstOnTheLineIsTakenWhole) {
    LineMaker maker(7);
    for (int run = 0; run < 2'000; ++run) {
        const std::int32_t expected = std::max(maker.Length(), 1);
        const std::string reply = maker.WellFormedReply(expected);
        auto line = maker.Line(expected);
        for (auto byte = reply.rbegin(); byte != reply.rend(); ++byte)
            line.push_front(static_cast<std::uint8_t>(*byte));
        SCOPED_TRACE("run " + std::to_string(run) + ", reply " + reply);

        const Outcome outcome = Exchange(line, expected);

        ASSERT_TRUE(outcome.valid);
        ASSERT_EQ(outcome.reply, reply);
        ASSERT_EQ(outcome.timeOuts, 0);
    }
}

} // namespace
} // namespace qfw
