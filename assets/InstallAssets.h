#pragma once
// What the asset library installs at start-up: its managers in the facade, the resource manager behind
// IResourceLoading, the AddressablesUpdate component kind, its frame hooks and its script classes.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it in build order). It reads no settings yet.
bool InstallAssets(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
