#pragma once
// One run of the client: boot the engine stand-in on a package and a data folder and run frames.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace engine {
class PackageSettings;
}

namespace app {

struct RunOptions {
    std::filesystem::path packageDir;
    std::filesystem::path dataDir;
    std::filesystem::path settingsFile;  // a JSON object read over the package's free settings; empty: none
    int64_t maxFrames = -1;              // negative: no limit
    bool fast = false;                   // frames back to back instead of paced in real time
    std::filesystem::path
        luaFile;  // run in the game environment after Launch (chunk "@" + path); empty: none
    // A pointer script (docs/formats.md) whose blocks the scripts replay; empty: none.
    std::filesystem::path inputFile;
    // Developer builds: the render pipeline's record of the last frame goes to this file at the end (the text
    // form of docs/formats.md); empty: none.
    std::filesystem::path frameLogFile;
    std::function<bool()> stopRequested;  // polled once a frame (signals)
};

// Every library's Install, in build order; false, error naming the setting, at the first refused setting.
// Once, before the first scene loads.
bool InstallLibraries(const engine::PackageSettings& settings, std::string* error);

// Exit status: 0 on a normal end; 2 when the package, the settings file, the input file (a malformed line is
// reported with its number), the native SDK stand-in's script or the data folder cannot be used (not
// writable, in use by another client, a file there that is no regular file); 3 when the entry script fails
// during start-up, or the --lua file cannot be read, raises an error, or never runs because the scripts did
// not launch. Every run that got to its frames ends with the quit moment.
int RunClient(const RunOptions& options);

}  // namespace app
