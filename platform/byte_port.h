#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qfw {

// The byte stream to the wheel, as the serial link sees it. Every operation may throw on a
// platform failure; a read that times out is not a failure but an empty result.
class BytePort {
  public:
    virtual ~BytePort() = default;
    virtual void DiscardInput() = 0;
    virtual void DiscardOutput() = 0;
    virtual void Write(std::string_view bytes) = 0;
    // One byte, waiting at most the read time-out; nullopt when none arrived in time.
    virtual std::optional<std::uint8_t> ReadByte() = 0;
};

} // namespace qfw
