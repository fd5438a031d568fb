#pragma once
// What the widget library installs at start-up: TextLocalization::Init as the language manager's hook.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up (app/ calls it in build order). It reads no settings yet.
bool InstallWidgets(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
