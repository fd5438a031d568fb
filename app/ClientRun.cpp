#include "app/ClientRun.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "app/DataFolderClaim.h"
#include "assets/InstallAssets.h"
#include "battle/InstallBattle.h"
#include "binding/LuaEnv.h"
#include "download/InstallDownload.h"
#include "engine/InstallEngine.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/Prefs.h"
#include "engine/content/Scenes.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/render/PipelineHost.h"
#include "engine/ui/events/InputReplay.h"
#include "engine/ui/events/InputScript.h"
#include "frame/InstallFrame.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/util/FileUtil.h"
#include "frame/util/QVUtilityHttp.h"
#include "map/InstallMap.h"
#include "net/InstallNet.h"
#include "net/client/WNetClient.h"
#include "net/http/HttpPackageHelper.h"
#include "platform/InstallPlatform.h"
#include "platform/standin/SdkStandIn.h"
#include "render/InstallRender.h"
#include "ui/InstallUi.h"
#include "widgets/InstallWidgets.h"

namespace app {

namespace {

constexpr int kDefaultFrameRate = 30;

int FrameRate() {
    const int rate = engine::Application::TargetFrameRate();
    return rate > 0 ? rate : kDefaultFrameRate;
}

// Runs the --lua file in the game environment once the entry's Launch has made one: after the first frame
// that ends with an environment. False, logged, when the file cannot be read or raises an error.
class LuaFileRun {
  public:
    explicit LuaFileRun(std::filesystem::path file) : file_(std::move(file)) {}
    bool Wanted() const { return !file_.empty(); }
    bool Done() const { return done_; }
    bool AfterFrame() {
        if (!Wanted() || done_) return true;
        binding::LuaEnv* env = QV::LuaEnvironment::LuaEnv();
        if (env == nullptr) return true;
        done_ = true;
        const auto text = FileUtil::ReadFile(file_.string());
        if (!text) {
            QV::QVLog::Error("[qvclient] the --lua file cannot be read: " + file_.string());
            return false;
        }
        try {
            env->DoString(*text, "@" + file_.string());
        } catch (const std::exception& e) {
            QV::QVLog::Error("[qvclient] the --lua file failed: " + std::string(e.what()));
            return false;
        }
        return true;
    }

  private:
    std::filesystem::path file_;
    bool done_ = false;
};

// Watches the two start-up branches' reports (AppMain::StartGame): the later one runs the entry script, whose
// error passes back out through that report, where the branch's own guard logs it. Counts only until the
// scripts first launched; later failures are the scripts' to handle. Main thread.
class EntryWatch {
  public:
    EntryWatch() {
        QV::FrameHooks& hooks = QV::FrameHooks::Current();
        if (auto init = hooks.addressablesInit) {
            hooks.addressablesInit = [init, state = state_](std::function<void()> report) {
                init([report = std::move(report), state] { Watched(*state, report); });
            };
        }
        if (auto setup = hooks.downloadSetup) {
            hooks.downloadSetup = [setup, state = state_](
                                      const std::string& readWritePath, const std::string& readOnlyPath,
                                      const std::string& addressRoot, std::function<void(bool)> completed) {
                setup(readWritePath, readOnlyPath, addressRoot,
                      [completed = std::move(completed), state](bool success) {
                          Watched(*state, [&] { completed(success); });
                      });
            };
        }
    }
    bool Failed() const { return state_->failed; }

  private:
    struct State {
        bool launched = false;
        bool failed = false;
    };
    template <typename Report>
    static void Watched(State& state, const Report& report) {
        try {
            report();
        } catch (...) {
            if (!state.launched) state.failed = true;
            throw;
        }
        if (QV::LuaEnvironment::LuaEnv() != nullptr) state.launched = true;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

bool InstallLibraries(const engine::PackageSettings& settings, std::string* error) {
    // In build order: a library may count on what those below it installed.
    if (!engine::InstallEngine(settings, error) || !QV::InstallFrame(settings, error) ||
        !QV::InstallAssets(settings, error) || !QV::InstallNet(settings, error) ||
        !QV::InstallDownload(settings, error) || !QV::InstallPlatform(settings, error) ||
        !QV::InstallUi(settings, error) || !QV::InstallWidgets(settings, error) ||
        !QV::InstallMap(settings, error) || !QV::InstallRender(settings, error) ||
        !QV::InstallBattle(settings, error))
        return false;
    return true;
}

int RunClient(const RunOptions& options) {
    std::string error;
    // Read whole before anything starts: a bad line is the caller's mistake and ends the run at once.
    std::shared_ptr<const engine::InputScript> input;
    if (!options.inputFile.empty()) {
        engine::InputScript::Error inputError;
        std::optional<engine::InputScript> script = engine::InputScript::Load(options.inputFile, &inputError);
        if (!script) {
            if (inputError.line > 0)
                std::fprintf(stderr, "qvclient: the input file %s:%d: %s\n", options.inputFile.c_str(),
                             inputError.line, inputError.message.c_str());
            else
                std::fprintf(stderr, "qvclient: the input file %s cannot be used: %s\n",
                             options.inputFile.c_str(), inputError.message.c_str());
            return 2;
        }
        input = std::make_shared<const engine::InputScript>(std::move(*script));
    }
    struct InputInstall {
        explicit InputInstall(std::shared_ptr<const engine::InputScript> script) {
            if (script) engine::InputReplay::Install(std::move(script));
        }
        ~InputInstall() { engine::InputReplay::Uninstall(); }
    } inputInstall(input);
    auto package = engine::Package::Open(options.packageDir, &error);
    if (!package) {
        std::fprintf(stderr, "qvclient: the package %s cannot be used:\n%s\n", options.packageDir.c_str(),
                     error.c_str());
        return 2;
    }
    engine::PackageSettings settings = package->Settings();
    if (!options.settingsFile.empty()) {
        // Never echoed: the file may hold secrets.
        const std::optional<std::string> overlay = engine::ReadFile(options.settingsFile);
        if (!overlay) {
            std::fprintf(stderr, "qvclient: the settings file %s cannot be read\n",
                         options.settingsFile.c_str());
            return 2;
        }
        if (!settings.Overlay(*overlay, &error)) {
            std::fprintf(stderr, "qvclient: the settings file %s cannot be used: %s\n",
                         options.settingsFile.c_str(), error.c_str());
            return 2;
        }
    }
    if (!engine::Application::Configure(package->Dir(), options.dataDir, settings)) {
        std::fprintf(stderr, "qvclient: the data folder %s cannot be created or used\n",
                     options.dataDir.c_str());
        return 2;
    }
    // Before anything reads or writes in the folder: a second client would replace the first's files.
    switch (ClaimDataFolder(options.dataDir, &error)) {
        case DataFolderClaim::Claimed:
            break;
        case DataFolderClaim::InUse:
            std::fprintf(stderr, "qvclient: the data folder %s is in use by another client\n",
                         options.dataDir.c_str());
            return 2;
        case DataFolderClaim::Unusable:
            std::fprintf(stderr, "qvclient: the data folder %s cannot be written: %s\n",
                         options.dataDir.c_str(), error.c_str());
            return 2;
    }
    const std::filesystem::path prefsFile = options.dataDir / "prefs.json";
    if (engine::IsPresentButNoRegularFile(prefsFile)) {
        std::fprintf(stderr, "qvclient: the preferences file %s is not a regular file\n", prefsFile.c_str());
        return 2;
    }
    if (!InstallLibraries(settings, &error)) {
        std::fprintf(stderr, "qvclient: the package settings cannot be used: %s\n", error.c_str());
        return 2;
    }
    // The native SDK's side on this host: the platform library's stand-in, with the script the settings name.
    const std::unique_ptr<standin::SdkStandIn> sdk = standin::SdkStandIn::ForHost(&error);
    if (!sdk) {
        std::fprintf(stderr, "qvclient: the native SDK stand-in's script cannot be used: %s\n",
                     error.c_str());
        return 2;
    }
    EntryWatch entry;
    engine::Prefs::Open(prefsFile);

    // The connection library's services live as long as the process (the facade is never torn down), so
    // their network threads are stopped here, once the world is gone: the process's exit must not meet one
    // still running (it would use what the exit has already cleaned up).
    struct NetworkThreadsEnd {
        ~NetworkThreadsEnd() { QV::WNet::WNetClient::Instance().ShutdownAllServices(); }
    } networkThreadsEnd;
    engine::Player player;
    // The engine-load hooks, before the first scene: the log client, the SDK's environment and the root.
    QV::RunPlatformStartupHooks();
    if (!engine::Scenes::Load(settings.firstScene, engine::LoadMode::Single)) {
        std::fprintf(stderr, "qvclient: the first scene '%s' cannot be loaded\n",
                     settings.firstScene.c_str());
        return 2;
    }
    // The engine-load entry of the HTTP adapter, once the first scene is there.
    std::shared_ptr<QV::Http::HttpPackageHelper> httpAdapter = QV::Http::HttpPackageHelper::Initialize();

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto next = last;
    int64_t frames = 0;
    LuaFileRun luaFile(options.luaFile);
    int status = 0;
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
        if (entry.Failed()) {
            QV::QVLog::Error("[qvclient] the entry script failed during start-up");
            status = 3;
            break;
        }
        if (!luaFile.AfterFrame()) {
            status = 3;
            break;
        }
    }
    if (luaFile.Wanted() && !luaFile.Done()) {
        QV::QVLog::Error("[qvclient] the --lua file did not run: the scripts never launched");
        status = 3;
    }

    if (!options.frameLogFile.empty()) {
        std::ostringstream text;
        engine::PipelineHost::LastFrame().Write(text);
        std::string why;
        if (!engine::WriteFileAtomic(options.frameLogFile, text.str(), &why))
            QV::QVLog::Error("[qvclient] the frame log cannot be written: " + why);
    }

    // The adapter queues onto Stagework's queue: it goes first.
    QVFramework::QVUtility::Http::SetHttpHelper(nullptr);
    httpAdapter.reset();
    // Every way out runs the quit moment, as an engine does when the application closes.
    player.Quit();
    engine::Prefs::Save();
    engine::Log::Info("[qvclient] stopped after " + std::to_string(frames) + " frames");
    return status;
}

}  // namespace app
