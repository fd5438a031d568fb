// The start-up promotion as a program of its own, for the kill test: PromoteChild PACKAGE DATA sets the
// download up on the foundation root as the application root does, runs frames until the promotion reports,
// and prints "[promote] done <result>". "[promote] start" comes just before the set-up.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "download/facade/WDownload.h"
#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "frame/root/Stagework.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: PromoteChild PACKAGE DATA\n");
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    engine::PackageSettings package;
    package.version = "1.2.3";
    if (!engine::Application::Configure(argv[1], argv[2], package)) return 2;
    engine::Prefs::Open(std::filesystem::path(argv[2]) / "prefs.json");
    engine::Player player;
    QVFramework::Stagework::Instance();
    const std::string readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
    const std::string readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";
    int result = -1;
    std::printf("[promote] start\n");
    std::fflush(stdout);
    QVFramework::WDownload::Setup(readWrite, readOnly, readWrite, [&](bool ok) { result = ok ? 1 : 0; });
    // The promotion runs on a worker: frames come at a client's pace so that they do not starve it, and the
    // bound is real time, only against a promotion that never reports.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (result < 0 && std::chrono::steady_clock::now() < giveUp) {
        player.RunFrame(1.0 / 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("[promote] done %d\n", result);
    std::fflush(stdout);
    return result == 1 ? 0 : 1;
}
