/*
 * Holds the translation of errno values into Winsock error numbers and names to a fixed table.
 * Codes without an entry, 0 included, fall back to -1 and SocketError. EPIPE and ESHUTDOWN share
 * 10058, so a number does not lead back to one errno.
 */
#include "net/wire/WNetErrors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using QV::WNet::SocketErrorFromErrno;
using QV::WNet::SocketErrorName;

TEST(WNetErrorsTest, MapsErrnoToSocketErrors) {
    const struct {
        int osError;
        int number;
        const char* name;
    } cases[] = {
        {ENETDOWN, 10050, "NetworkDown"},
        {ENETUNREACH, 10051, "NetworkUnreachable"},
        {ENETRESET, 10052, "NetworkReset"},
        {ECONNABORTED, 10053, "ConnectionAborted"},
        {ECONNRESET, 10054, "ConnectionReset"},
        {EPIPE, 10058, "Shutdown"},
        {ESHUTDOWN, 10058, "Shutdown"},
        {ETIMEDOUT, 10060, "TimedOut"},
        {ECONNREFUSED, 10061, "ConnectionRefused"},
        {EHOSTUNREACH, 10065, "HostUnreachable"},
        {EACCES, -1, "SocketError"},
        {0, -1, "SocketError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = SocketErrorFromErrno(c.osError);
        EXPECT_EQ(c.number, e.number);
        EXPECT_EQ(c.name, e.name);
        // -1 is the fallback and not a socket error number, so only real numbers are looked up by
        // name.
        if (c.number != -1) {
            EXPECT_EQ(c.name, SocketErrorName(c.number));
        }
    }
    EXPECT_EQ("SocketError", SocketErrorName(10099));
}

}  // namespace
