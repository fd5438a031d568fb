#pragma once
// What the network library installs at start-up: its settings, the TCP connection factory, the network
// manager in the facade, the WebSocket service provider, the report sinks that turn network and asset
// reports into log records, and its script classes.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it in build order). False, error naming the setting,
// when a setting is refused.
bool InstallNet(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
