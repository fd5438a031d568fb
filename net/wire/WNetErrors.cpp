/*
 * Looks up socket errors in one constant table, either from errno to number and name or from
 * number to name. Both searches take the first matching row and fall back to the same unknown
 * entry.
 */
#include "net/wire/WNetErrors.h"

#include <cerrno>

namespace QV::WNet {

namespace {

struct Entry {
    int osError;
    WNetSocketError error;
};

// EPIPE and ESHUTDOWN share number 10058, so a search by number stops at the EPIPE row; rows with
// equal numbers must therefore keep equal names.
constexpr Entry kTable[] = {
    {ENETDOWN, {WNetSocketErrorNumber::kNetworkDown, "NetworkDown"}},
    {ENETUNREACH, {WNetSocketErrorNumber::kNetworkUnreachable, "NetworkUnreachable"}},
    {ENETRESET, {WNetSocketErrorNumber::kNetworkReset, "NetworkReset"}},
    {ECONNABORTED, {WNetSocketErrorNumber::kConnectionAborted, "ConnectionAborted"}},
    {ECONNRESET, {WNetSocketErrorNumber::kConnectionReset, "ConnectionReset"}},
    {EPIPE, {WNetSocketErrorNumber::kShutdown, "Shutdown"}},
    {ESHUTDOWN, {WNetSocketErrorNumber::kShutdown, "Shutdown"}},
    {ETIMEDOUT, {WNetSocketErrorNumber::kTimedOut, "TimedOut"}},
    {ECONNREFUSED, {WNetSocketErrorNumber::kConnectionRefused, "ConnectionRefused"}},
    {EHOSTUNREACH, {WNetSocketErrorNumber::kHostUnreachable, "HostUnreachable"}},
};

constexpr WNetSocketError kUnknown{WNetSocketErrorNumber::kUnknown, "SocketError"};

}  // namespace

WNetSocketError SocketErrorFromErrno(int osError) {
    for (const Entry& e : kTable) {
        if (e.osError == osError) {
            return e.error;
        }
    }
    return kUnknown;
}

// The returned view points at a string literal and stays valid; 10054 gives "ConnectionReset".
std::string_view SocketErrorName(int number) {
    for (const Entry& e : kTable) {
        if (e.error.number == number) {
            return e.error.name;
        }
    }
    return kUnknown.name;
}

}  // namespace QV::WNet
