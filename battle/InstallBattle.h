#pragma once
// What the battle library installs at start-up: the effect and camera managers in the facade.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it in build order). It reads no settings yet.
bool InstallBattle(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
