#pragma once
// Facts about the running application and its package, and the engine's application-wide settings.
//
// Package layout (a folder):
//   package.json   settings: {"identifier", "version", "firstScene", "targetFrameRate", "settings": {...}}
//   resources/     built-in resources, loaded by name (engine::Resources)
//   scenes/        scene files "<name>.scene.json" (engine::Scenes)
//   streaming/     the streaming-assets folder, read as plain files
// The data folder, given separately, is the persistent data folder (preferences, downloads, records).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/PackageSettings.h"

namespace engine {

class Package {
  public:
    // Reads dir/package.json and checks the folders and the first scene file. Empty when anything is
    // missing or malformed; error then lists every problem found, for the app to report.
    static std::optional<Package> Open(const std::filesystem::path& dir, std::string* error);

    const std::filesystem::path& Dir() const { return dir_; }
    const PackageSettings& Settings() const { return settings_; }

  private:
    std::filesystem::path dir_;
    PackageSettings settings_;
};

class Application {
  public:
    static constexpr int kLinuxPlayer = 13;
    static constexpr int kIPhonePlayer = 8;
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSleepSetting = -2;

    // Sets every fact anew (also clears a quit request) and creates the data folder when it is missing;
    // false (logged) when it cannot be created.
    static bool Configure(const std::filesystem::path& packageDir, const std::filesystem::path& dataDir,
                          const PackageSettings& settings);

    // Absolute folders, without a trailing "/".
    static std::string PersistentDataPath();
    static std::string StreamingAssetsPath();
    // The package folder.
    static std::string DataPath();

    // The player the client runs as: kLinuxPlayer on this host unless set (tests play another player).
    static int Platform();
    static void SetPlatform(int platform);
    static std::string Version();
    static std::string Identifier();

    // Seconds of inactivity before the screen sleeps; kNeverSleep or kSystemSleepSetting.
    static int SleepTimeout();
    static void SetSleepTimeout(int seconds);
    // Frames per second the app aims at; -1 for the platform's default.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // The frame loop of the app stops after the frame in which quit was requested.
    // The process's own arguments (the program first), as its main received them; Configure keeps them.
    static void SetCommandLine(std::vector<std::string> args);
    static std::vector<std::string> CommandLineArgs();
    // The arguments joined by single blanks; "" when none were set.
    static std::string CommandLine();

    static void RequestQuit();
    static bool QuitRequested();

    // Hands the address to the platform's browser or store. This host has neither: the address is only kept,
    // in order and process-wide, for tests to see what was opened.
    static void OpenURL(std::string url);
    static std::vector<std::string> OpenedURLs();

    // Where the asset systems release assets nothing references; nothing to do for built-in resources, so
    // this only counts the requests (process-wide), for tests to see that a clean-up asked for it.
    static void UnloadUnusedAssets();
    static int64_t UnloadUnusedAssetsCount();
};

}  // namespace engine
