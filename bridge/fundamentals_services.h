#pragma once

#include "server_seams.h"

namespace qfw {
class Fundamentals;
}

namespace qfw::bridge {

// The command server's view of the rest of the program: the serial link, identification,
// settings, hints, log and clock of Fundamentals.
class FundamentalsServices final : public ServerServices {
  public:
    explicit FundamentalsServices(Fundamentals& fundamentals) : fundamentals_(fundamentals) {}

    void SendCommand(std::string_view command) override;
    void ReadResponse(std::int32_t expectedLength) override;
    void ParseDeviceInfo() override;
    void WriteRegistry(std::wstring_view name, std::wstring_view value) override;
    void ShowHintDialog(const std::string& title, const std::string& message) override;
    void WriteLog(const std::string& line) noexcept override;
    std::int64_t GetJulianMilliseconds() override;

  private:
    Fundamentals& fundamentals_;
};

} // namespace qfw::bridge
