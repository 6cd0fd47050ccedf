#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qfw::bridge {

// What the command server calls in the rest of the program (Fundamentals on Windows, fakes in tests).
class ServerServices {
  public:
    virtual ~ServerServices() = default;
    // Serial link: discard both buffers and write the command; failures are absorbed there.
    virtual void SendCommand(std::string_view command) = 0;
    // Serial link: leaves exactly expectedLength characters in SharedState::lastReply.
    virtual void ReadResponse(std::int32_t expectedLength) = 0;
    // Judges lastReply as an identification reply; sets or clears deviceReady.
    virtual void ParseDeviceInfo() = 0;
    // A verified write of a value of the product key; throws when the store fails.
    virtual void WriteRegistry(std::wstring_view name, std::wstring_view value) = 0;
    // Modal on the calling thread; returns when the user has closed it.
    virtual void ShowHintDialog(const std::string& title, const std::string& message) = 0;
    virtual void WriteLog(const std::string& line) noexcept = 0;
    virtual std::int64_t GetJulianMilliseconds() = 0;
};

// What the command server asks of the main window. Each posts to the UI thread and returns at once.
class WindowActions {
  public:
    virtual ~WindowActions() = default;
    // Shows filterWheelPosition + 1.
    virtual void UpdatePositionLabel() = 0;
    virtual void RestoreAndActivate() = 0;
    virtual void CloseFromAnyThread() = 0;
};

} // namespace qfw::bridge
