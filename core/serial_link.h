#pragma once

#include "byte_port.h"
#include "shared_state.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qfw {

// The exchange with the wheel: one ASCII command out, one reply of a length the caller knows in
// advance back. The wheel's replies carry no length and no framing but a final "#", so a reply is
// judged by its expected length and that mark; one that arrives behind the late tail of an earlier
// reply is realigned, one that arrives in pieces is completed, and one that cannot be made whole
// reaches the caller as a row of spaces. Twenty of those in a row mean the wheel is lost.
class SerialLink {
  public:
    using LogSink = std::function<void(const std::string&)>;

    // The longest reply the link can take, end mark included.
    static constexpr std::int32_t kMaxReplyLength = 99;
    // Invalid replies in a row beyond which the wheel counts as lost.
    static constexpr std::int32_t kInvalidRepliesTolerated = 19;

    SerialLink(SharedState& state, LogSink log);

    // port == nullptr means no port object exists: every serial step then fails like on a closed port.
    void SendCommand(BytePort* port, std::string_view command);
    // Leaves the reply in state.lastReply. Throws std::out_of_range for a length outside 0..99, but only
    // after the first read has taken what fits the buffer, so the reply to a client's command of a bad
    // length still leaves the port like any other.
    void ReadResponse(BytePort* port, std::int32_t expectedLength);

  private:
    SharedState& state_;
    LogSink log_;
};

} // namespace qfw
