#include "fundamentals_services.h"

#include "fundamentals.h"

namespace qfw::bridge {

void FundamentalsServices::SendCommand(std::string_view command) {
    fundamentals_.SendCommand(command);
}

void FundamentalsServices::ReadResponse(std::int32_t expectedLength) {
    fundamentals_.ReadResponse(expectedLength);
}

void FundamentalsServices::ParseDeviceInfo() {
    fundamentals_.ParseDeviceInfo();
}

void FundamentalsServices::WriteRegistry(std::wstring_view name, std::wstring_view value) {
    fundamentals_.WriteRegistry(Key::Product, name, value);
}

void FundamentalsServices::ShowHintDialog(const std::string& title, const std::string& message) {
    fundamentals_.ShowHintDialog(title, message);
}

void FundamentalsServices::WriteLog(const std::string& line) noexcept {
    fundamentals_.WriteLog(line);
}

std::int64_t FundamentalsServices::GetJulianMilliseconds() {
    return Fundamentals::GetJulianMilliseconds();
}

} // namespace qfw::bridge
