#include "app/ClientRun.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/MomentLogger.h"
#include "assets/InstallAssetsManagers.h"
#include "battle/InstallBattleManagers.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Prefs.h"
#include "engine/Scenes.h"
#include "net/InstallNetManagers.h"
#include "net/wire/WNetSettings.h"
#include "ui/InstallUiManagers.h"

namespace app {

namespace {

constexpr int kDefaultFrameRate = 30;

void RegisterComponents() { engine::ComponentRegistry::Register<MomentLogger>("MomentLogger"); }

// Each library puts its managers into the facade's fields before the scripts can call QVFacade.Init.
void InstallManagers() {
    QV::InstallAssetsManagers();
    QV::InstallNetManagers();
    QV::InstallUiManagers();
    QV::InstallBattleManagers();
}

int FrameRate() {
    const int rate = engine::Application::TargetFrameRate();
    return rate > 0 ? rate : kDefaultFrameRate;
}

}  // namespace

int RunClient(const RunOptions& options) {
    std::string error;
    auto package = engine::Package::Open(options.packageDir, &error);
    if (!package) {
        std::fprintf(stderr, "qvclient: the package %s cannot be used:\n%s\n", options.packageDir.c_str(),
                     error.c_str());
        return 2;
    }
    if (!engine::Application::Configure(package->Dir(), options.dataDir, package->Settings())) {
        std::fprintf(stderr, "qvclient: the data folder %s cannot be created or used\n", options.dataDir.c_str());
        return 2;
    }
    if (!QV::WNet::WNetSettings::Load(package->Settings().settings, &error)) {
        std::fprintf(stderr, "qvclient: the package settings cannot be used: %s\n", error.c_str());
        return 2;
    }
    engine::Prefs::Open(options.dataDir / "prefs.json");
    RegisterComponents();
    InstallManagers();

    engine::Player player;
    if (!engine::Scenes::Load(package->Settings().firstScene, engine::LoadMode::Single)) {
        std::fprintf(stderr, "qvclient: the first scene '%s' cannot be loaded\n",
                     package->Settings().firstScene.c_str());
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto next = last;
    int64_t frames = 0;
    while (true) {
        if (options.stopRequested && options.stopRequested()) break;
        if (options.maxFrames >= 0 && frames >= options.maxFrames) break;
        if (engine::Application::QuitRequested()) break;

        const auto frameLength = std::chrono::duration<double>(1.0 / FrameRate());
        double delta = frameLength.count();
        if (!options.fast) {
            next += std::chrono::duration_cast<Clock::duration>(frameLength);
            std::this_thread::sleep_until(next);
            const auto now = Clock::now();
            delta = std::chrono::duration<double>(now - last).count();
            last = now;
            if (now > next + std::chrono::seconds(1)) next = now;  // after a stall, do not race to catch up
        }
        player.RunFrame(delta);
        ++frames;
    }

    // Every way out runs the quit moment, as an engine does when the application closes.
    player.Quit();
    engine::Prefs::Save();
    engine::Log::Info("[qvclient] stopped after " + std::to_string(frames) + " frames");
    return 0;
}

}  // namespace app
