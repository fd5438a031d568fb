#pragma once
// Numeric IP addresses and end points as the connection interfaces pass them: parsed text, no name lookup.

#include <optional>
#include <string>
#include <string_view>

namespace QV::WNet {

enum class AddressFamily {
    InterNetwork = 2,     // IPv4
    InterNetworkV6 = 23,  // IPv6
};

class IPAddress {
  public:
    // The IPv4 any-address 0.0.0.0.
    IPAddress();

    // Dotted IPv4 or IPv6 text (no brackets, no port, no zone); none for anything else, host names included.
    static std::optional<IPAddress> Parse(std::string_view text);

    AddressFamily Family() const { return family_; }
    // The canonical text ("::1", "127.0.0.1").
    const std::string& ToString() const { return text_; }

    bool operator==(const IPAddress& other) const = default;

  private:
    IPAddress(AddressFamily family, std::string text) : family_(family), text_(std::move(text)) {}

    AddressFamily family_;
    std::string text_;
};

struct IPEndPoint {
    IPAddress address;
    int port = 0;

    bool operator==(const IPEndPoint& other) const = default;
};

}  // namespace QV::WNet
