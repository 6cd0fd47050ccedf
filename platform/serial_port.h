#pragma once

#include "byte_port.h"
#include "handles.h"

#include <string>

namespace qfw::win {

// A comm port with the wheel's line settings: 115200 baud, 8 data bits, no parity, one stop
// bit, no handshake, DTR and RTS off, no write time-out. Only a serial device opens: a name
// with a path separator or a drive colon is refused, and the opened handle must be a character
// device whose comm state can be read, so that a stored or passed name never opens a file,
// a pipe or another kind of device.
class SerialPort final : public BytePort {
  public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort() override { Close(); }

    // Throws std::invalid_argument for a name that cannot name a serial device, and
    // std::logic_error while the port is open.
    void SetPortName(std::wstring name);
    const std::wstring& PortName() const { return portName_; }

    // Takes effect at once when the port is open.
    void SetReadTimeout(DWORD milliseconds);

    // Throws std::system_error (or std::invalid_argument for a refused name); the port stays
    // closed then.
    void Open();
    // Flushes pending output and releases the device; never fails. The port can be opened again.
    void Close() noexcept;
    // The same, telling whether the flush and the release succeeded.
    bool CloseReportingErrors() noexcept;
    bool IsOpen() const { return static_cast<bool>(handle_); }

    void DiscardInput() override;
    void DiscardOutput() override;
    void Write(std::string_view bytes) override;
    std::optional<std::uint8_t> ReadByte() override;

  private:
    HANDLE OpenHandle() const;
    void ApplyTimeouts(HANDLE h) const;

    std::wstring portName_;
    DWORD readTimeoutMs_ = 500;
    UniqueFile handle_;
};

// True for a name that can only name a device in the \\.\ namespace.
bool IsSerialDeviceName(std::wstring_view name);

} // namespace qfw::win
