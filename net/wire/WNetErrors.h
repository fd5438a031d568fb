#pragma once
// Network error codes of the connection library and the table that turns an operating-system socket
// error (errno) into the number and name the session reports.

#include <string_view>

namespace QV::WNet {

// The errorCode of error and status events. Socket error numbers (10050 and up) pass through as codes.
namespace WNetErrorCode {
inline constexpr int kUpdateFailed = 20000;  // a channel pass failed, or a receive could not start
inline constexpr int kReceiveBufferFull = 20001;
inline constexpr int kSendFailed = 20002;     // a send could not start
inline constexpr int kDisconnected = 20003;   // time-out, server closed, silent reconnect off or given up
inline constexpr int kFramingFailed = 20004;  // framing or serialisation failure
inline constexpr int kDnsFailed = 20005;
inline constexpr int kReconnectRefused = 20007;
inline constexpr int kKicked = 20008;
inline constexpr int kOtherDeviceLogin = 20009;
inline constexpr int kFirstConnectFailed = 20010;
// Only in "gate_socket_error" reports, never in events.
inline constexpr int kZeroByteSendReport = 20101;
inline constexpr int kZeroByteReceiveReport = 20102;
}  // namespace WNetErrorCode

// The socket error numbers the session knows by name.
namespace WNetSocketErrorNumber {
inline constexpr int kNetworkDown = 10050;
inline constexpr int kNetworkUnreachable = 10051;
inline constexpr int kNetworkReset = 10052;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kShutdown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostUnreachable = 10065;
inline constexpr int kUnknown = -1;
}  // namespace WNetSocketErrorNumber

struct WNetSocketError {
    int number;             // WNetSocketErrorNumber; -1 for an error without a name here
    std::string_view name;  // "ConnectionReset", ...; "SocketError" for -1
};

// ENETDOWN, ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, EPIPE and ESHUTDOWN, ETIMEDOUT, ECONNREFUSED,
// EHOSTUNREACH; every other value gives {-1, "SocketError"}.
WNetSocketError SocketErrorFromErrno(int osError);
// The name of a socket error number; "SocketError" for one not in the table.
std::string_view SocketErrorName(int number);

}  // namespace QV::WNet
