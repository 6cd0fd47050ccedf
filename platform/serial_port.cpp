#include "serial_port.h"

#include <stdexcept>

namespace qfw::win {

bool IsSerialDeviceName(std::wstring_view name) {
    if (name.empty())
        return false;
    for (wchar_t c : name) {
        if (c == L'\\' || c == L'/' || c == L':' || c < 0x20)
            return false;
    }
    return true;
}

void SerialPort::SetPortName(std::wstring name) {
    if (IsOpen())
        throw std::logic_error("the port name cannot change while the port is open");
    if (!IsSerialDeviceName(name))
        throw std::invalid_argument("not a serial port name");
    portName_ = std::move(name);
}

void SerialPort::SetReadTimeout(DWORD milliseconds) {
    readTimeoutMs_ = milliseconds;
    if (IsOpen())
        ApplyTimeouts(handle_.get());
}

void SerialPort::Open() {
    if (IsOpen())
        throw std::logic_error("the port is already open");
    if (!IsSerialDeviceName(portName_))
        throw std::invalid_argument("not a serial port name");
    UniqueFile port(OpenHandle());

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port.get(), &dcb))
        ThrowLastError("GetCommState");
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(port.get(), &dcb))
        ThrowLastError("SetCommState");
    ApplyTimeouts(port.get());
    handle_ = std::move(port);
}

HANDLE SerialPort::OpenHandle() const {
    const std::wstring path = L"\\\\.\\" + portName_;
    UniqueFile port(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!port)
        ThrowLastError("CreateFile");
    if (::GetFileType(port.get()) != FILE_TYPE_CHAR)
        ThrowWin32Error(ERROR_BAD_DEVICE, "not a serial port");
    return port.release();
}

void SerialPort::ApplyTimeouts(HANDLE h) const {
    // A one-byte read returns when the byte is there or the read time-out has passed.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = readTimeoutMs_;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!::SetCommTimeouts(h, &timeouts))
        ThrowLastError("SetCommTimeouts");
}

void SerialPort::Close() noexcept {
    CloseReportingErrors();
}

bool SerialPort::CloseReportingErrors() noexcept {
    if (!IsOpen())
        return true;
    const bool flushed = ::FlushFileBuffers(handle_.get()) != FALSE;
    const bool released = ::CloseHandle(handle_.release()) != FALSE;
    return flushed && released;
}

void SerialPort::DiscardInput() {
    if (!IsOpen())
        throw std::logic_error("the port is closed");
    if (!::PurgeComm(handle_.get(), PURGE_RXCLEAR))
        ThrowLastError("PurgeComm");
}

void SerialPort::DiscardOutput() {
    if (!IsOpen())
        throw std::logic_error("the port is closed");
    if (!::PurgeComm(handle_.get(), PURGE_TXCLEAR))
        ThrowLastError("PurgeComm");
}

void SerialPort::Write(std::string_view bytes) {
    if (!IsOpen())
        throw std::logic_error("the port is closed");
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            ThrowLastError("WriteFile");
        if (written == 0)
            ThrowWin32Error(ERROR_WRITE_FAULT, "WriteFile wrote nothing");
        bytes.remove_prefix(written);
    }
}

std::optional<std::uint8_t> SerialPort::ReadByte() {
    if (!IsOpen())
        throw std::logic_error("the port is closed");
    std::uint8_t byte = 0;
    DWORD read = 0;
    if (!::ReadFile(handle_.get(), &byte, 1, &read, nullptr))
        ThrowLastError("ReadFile");
    if (read == 0)
        return std::nullopt;
    return byte;
}

} // namespace qfw::win
