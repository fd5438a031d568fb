#pragma once
// What the lobby's local WebSocket carries and what the lobby hands the client at start.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Describe.h"

namespace QV::NativeCore {

struct ParamCommand {
    std::string cmd;
    std::string param;
};
QV_DESCRIBE(ParamCommand, cmd, param)

struct ExtentionParamCommand {
    std::string cmd;
    std::string param;
    std::string caption;
    int32_t width = 0;
    int32_t height = 0;
    std::string url;
};
QV_DESCRIBE(ExtentionParamCommand, cmd, param, caption, width, height, url)

// The lobby reads "param" as a URI data string: every byte outside A-Z a-z 0-9 - _ . ~ becomes %XX.
std::string EscapeDataString(std::string_view text);

// The lobby's socket on this machine only: "ws://127.0.0.1:{port}/websocket/{openid}", the open id escaped
// so that it stays one path segment.
std::string LobbyUrl(int32_t port, std::string_view openid);

// A program the lobby manager may start: a bare name (no path separators, no "..") on the allowed list.
bool ProcessAllowed(std::string_view exeName, const std::vector<std::string>& allowed);

// Id, Key, Pfkey and Port as the lobby passes them in the launch arguments.
struct QQGamesLaunchArguments {
    std::string Id;
    std::string Key;
    std::string Pfkey;
    int32_t Port = 0;

    // Throws std::runtime_error "CommandLine is null" for an empty command line; later arguments win.
    static QQGamesLaunchArguments Read(const std::string& commandLine, const std::vector<std::string>& args);
};

}  // namespace QV::NativeCore
