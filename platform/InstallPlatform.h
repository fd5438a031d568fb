#pragma once
// What the platform library installs at start-up: its settings (the stand-in's script, the developer
// commands' values) and its script classes. Its service rows sit in the program's service table from the
// start; the SDK's environment set-up puts them on the bus.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, before the first scene loads (app/ calls it in build order, after InstallDownload).
// False, error naming the setting, when a setting is refused.
bool InstallPlatform(const engine::PackageSettings& settings, std::string* error);

// The engine's start-up hooks of the platform library: once the frame loop exists, before the first scene
// loads. The log client is made (its store checked, its thread started), the SDK's task loop needs nothing,
// and the log client takes the SDK's bundle id, whose synchronous SDK call sets the SDK's environment up: the
// root on "Stagework" (unless one exists) with the reply node "EventServiceCallback" under it, and the
// program's service rows on the bus.
void RunPlatformStartupHooks();

}  // namespace QV
