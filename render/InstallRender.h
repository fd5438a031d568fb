#pragma once
// What the rendering library installs at start-up: its components and renderer features by name, the map's
// light-camera hooks, the pipeline host and its script classes.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, after InstallMap (app/ calls it in build order). It reads no settings yet.
bool InstallRender(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
