#pragma once
// What the frame installs at start-up: the launcher's settings, the frame's own managers, the component
// kinds of the start-up scenes, the frame's script classes and the per-frame script module on the
// foundation root.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, after engine::InstallEngine and before the higher libraries' Installs (app/ calls it).
// False, error naming the setting, when a setting is refused.
bool InstallFrame(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
