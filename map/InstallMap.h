#pragma once
// What the map library installs at start-up: its components by name and its script classes.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up (app/ calls it in build order). It reads no settings yet.
bool InstallMap(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
