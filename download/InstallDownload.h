#pragma once
// What the download library installs at start-up: the frame hooks through which the frame sets up the
// download, reads hot-update paths and shuts the hot update down, and its script classes.

#include <string>

namespace engine {
class PackageSettings;
}

namespace QV {

// Once at start-up, before the first scene loads (app/ calls it in build order). Reads
// "download.requireHttps"; false, with the refusal in `error`, for a value of the wrong kind.
bool InstallDownload(const engine::PackageSettings& settings, std::string* error);

}  // namespace QV
