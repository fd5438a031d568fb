#pragma once

#include <string_view>

namespace QV::Log {

// The four send strategies of the log client, each with its own pending queue and its store table of the
// same name. Max only counts them.
enum class LogSendStrategy { DeviceInit = 0, Send = 1, CacheSend = 2, Flexible = 3, Max = 4 };

inline constexpr int kStrategyCount = static_cast<int>(LogSendStrategy::Max);

// "DeviceInit", "Send", "CacheSend", "Flexible"; empty for Max and numbers outside the enumeration.
constexpr std::string_view LogSendStrategyName(LogSendStrategy strategy) {
    switch (strategy) {
        case LogSendStrategy::DeviceInit:
            return "DeviceInit";
        case LogSendStrategy::Send:
            return "Send";
        case LogSendStrategy::CacheSend:
            return "CacheSend";
        case LogSendStrategy::Flexible:
            return "Flexible";
        case LogSendStrategy::Max:
            break;
    }
    return {};
}

constexpr bool IsStrategyCategory(int category) {
    return category >= 0 && category < kStrategyCount;
}

}  // namespace QV::Log
