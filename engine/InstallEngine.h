#pragma once
// What the engine stand-in installs at start-up: its settings (HTTP client, device facts) and its own
// component kinds.

#include <string>

namespace engine {

class PackageSettings;

// Once at start-up, before the libraries' Installs (app/ calls it). False, error naming the setting, when
// a setting is refused.
bool InstallEngine(const PackageSettings& settings, std::string* error);

}  // namespace engine
