/*
 * Turns numeric address text into an IPAddress that stores the system's canonical spelling. Two
 * spellings of one address therefore compare equal, since the comparison looks only at family and
 * text.
 */
#include "net/client/IPAddress.h"

#include <arpa/inet.h>

#include <array>

namespace QV::WNet {

IPAddress::IPAddress() : family_(AddressFamily::InterNetwork), text_("0.0.0.0") {}

std::optional<IPAddress> IPAddress::Parse(std::string_view text) {
    // inet_pton wants a terminated string; anything longer than the longest address text is not one.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) {
        return std::nullopt;
    }
    const std::string terminated(text);
    std::array<unsigned char, 16> bytes{};
    std::array<char, INET6_ADDRSTRLEN> canonical{};
    // IPv4 is tried first; IPv6 text fails here and goes on to the second attempt, where
    // "0:0:0:0:0:0:0:1" becomes "::1".
    if (inet_pton(AF_INET, terminated.c_str(), bytes.data()) == 1) {
        inet_ntop(AF_INET, bytes.data(), canonical.data(), canonical.size());
        return IPAddress(AddressFamily::InterNetwork, canonical.data());
    }
    if (inet_pton(AF_INET6, terminated.c_str(), bytes.data()) == 1) {
        inet_ntop(AF_INET6, bytes.data(), canonical.data(), canonical.size());
        return IPAddress(AddressFamily::InterNetworkV6, canonical.data());
    }
    return std::nullopt;
}

}  // namespace QV::WNet
