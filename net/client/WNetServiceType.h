#pragma once

#include <string_view>

namespace QV::WNet {

enum class WNetServiceType {
    Invalid = 0,
    TCPService = 1,
    UDPService = 2,
    WebsocketService = 3,
};

// The enumerator's name ("TCPService", ...); "Invalid" for a value outside the list.
constexpr std::string_view ToString(WNetServiceType type) {
    switch (type) {
        case WNetServiceType::TCPService:
            return "TCPService";
        case WNetServiceType::UDPService:
            return "UDPService";
        case WNetServiceType::WebsocketService:
            return "WebsocketService";
        case WNetServiceType::Invalid:
            break;
    }
    return "Invalid";
}

}  // namespace QV::WNet
