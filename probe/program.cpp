#include "program.h"

#include "decimal.h"
#include "ipv4_address.h"
#include "probe_arguments.h"
#include "serial_port.h"

#include <winsock2.h>

#include <optional>
#include <system_error>

namespace probelix {
namespace {

int SerialProbe(const std::wstring& portName) {
    try {
        qfw::win::SerialPort port;
        port.SetPortName(portName);
        port.SetReadTimeout(500);
        port.Open();
        return port.CloseReportingErrors() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

class WinsockSession {
  public:
    WinsockSession() {
        WSADATA data{};
        if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
            throw std::system_error(error, std::system_category(), "WSAStartup");
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    ~WinsockSession() { ::WSACleanup(); }
};

class Socket {
  public:
    Socket() : s_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        if (s_ == INVALID_SOCKET)
            throw std::system_error(::WSAGetLastError(), std::system_category(), "socket");
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { ::closesocket(s_); }
    SOCKET get() const { return s_; }

    template <typename T> void SetOption(int name, T value) {
        if (::setsockopt(s_, SOL_SOCKET, name, reinterpret_cast<const char*>(&value), sizeof value) != 0)
            throw std::system_error(::WSAGetLastError(), std::system_category(), "setsockopt");
    }

  private:
    SOCKET s_;
};

std::optional<in_addr> ParseIPv4(const std::wstring& text) {
    const std::optional<std::uint32_t> parsed = qfw::ParseIPv4Address(text);
    if (!parsed)
        return std::nullopt;
    in_addr address{};
    address.s_addr = ::htonl(*parsed);
    return address;
}

int EthernetProbe(const std::wstring& addressText, const std::wstring& portText) {
    try {
        WinsockSession session;
        Socket socket;
        socket.SetOption<DWORD>(SO_SNDTIMEO, 0);
        socket.SetOption<DWORD>(SO_RCVTIMEO, 1000);
        socket.SetOption<int>(SO_SNDBUF, 10240);
        socket.SetOption<int>(SO_RCVBUF, 10240);

        const std::optional<in_addr> address = ParseIPv4(addressText);
        const std::optional<std::int32_t> port = qfw::ParseInt32(portText);
        if (!address || !port || *port < 0 || *port > 65535)
            return 0;

        sockaddr_in endpoint{};
        endpoint.sin_family = AF_INET;
        endpoint.sin_addr = *address;
        endpoint.sin_port = ::htons(static_cast<u_short>(*port));
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) != 0)
            return 0;
        return ::shutdown(socket.get(), SD_BOTH) == 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

int Program::Main(const std::vector<std::wstring>& args) noexcept {
    switch (ClassifyArguments(args)) {
    case ProbeKind::Serial:
        return SerialProbe(args[1]);
    case ProbeKind::Ethernet:
        return EthernetProbe(args[1], args[2]);
    case ProbeKind::None:
        break;
    }
    return 0;
}

} // namespace probelix
