#pragma once
// What the UI library installs at start-up: the page manager in the facade, the PageRoot component kind and
// the frame hook that finds the page root.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, before QVFacade::Init (app/ calls it in build order). It reads no settings yet.
bool InstallUi(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
