#pragma once
// The start of a client run in a child program of the kill tests: the application configured on the package
// and data folders given, its preferences opened, the player and the foundation root made, and frames at a
// client's pace.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"

namespace QVFramework::Download::test {

class ChildClient {
  public:
    // False when the folders cannot be used; call before making the client.
    static bool Configure(const char* package, const char* data) {
        engine::Log::SetConsoleEnabled(false);
        engine::PackageSettings settings;
        settings.version = "1.2.3";
        if (!engine::Application::Configure(package, data, settings)) return false;
        engine::Prefs::Open(std::filesystem::path(data) / "prefs.json");
        return true;
    }

    ChildClient() { QVFramework::Stagework::Instance(); }

    // Frames until `done`, with `also` after each. Frames come at a client's pace so that they do not starve
    // the workers; the bound is real time, only against a run that never ends.
    bool FramesUntil(const std::function<bool()>& done, const std::function<void()>& also = {}) {
        while (!done() && std::chrono::steady_clock::now() < giveUp_) {
            player.RunFrame(1.0 / 30);
            if (also) also();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    engine::Player player;
    const std::string readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
    const std::string readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";

  private:
    const std::chrono::steady_clock::time_point giveUp_ =
        std::chrono::steady_clock::now() + std::chrono::minutes(5);
};

}  // namespace QVFramework::Download::test
