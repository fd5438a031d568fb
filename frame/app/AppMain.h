#pragma once
// The persistent application root: runs the two start-up branches, makes the script environment when both
// have reported, forwards the engine's moments to the scripts, restarts them and cleans up on quit. It is
// also the routine host of the frame: other parts start their routines on it, and its clean-ups stop them.

#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "frame/foundation/MonoSingleton.h"

namespace QV {

class GameConfigs;

class AppMain : public MonoSingleton<AppMain> {
  public:
    AppMain();
    ~AppMain() override;

    // The build settings read when the root was made; empty before that (and when they were missing, logged).
    // Shared with the scripts, which may change their fields.
    static std::shared_ptr<QV::GameConfigs> GameConfigs();

    // The start-up page while it is shown, else null.
    engine::Node* StartupPage() const { return startupPage_.Get(); }
    void SetStartupPage(engine::Node* page) { startupPage_ = page; }

    // Starts the asset branch (FrameHooks::addressablesInit) and the download branch
    // (FrameHooks::downloadSetup) side by side; the second of them to report runs DoStartGame. Either may
    // report inside its own call.
    void StartGame();
    // Once both branches have reported (ever): a fresh script environment, its tick, then the entry
    // "require('app/init/main').Launch()" under the chunk name "LuaMain". A live environment is disposed
    // first. Otherwise nothing. A script error propagates as binding::LuaException.
    void DoStartGame();
    // Clear, then a fresh environment running "require('app/init/main').Restart()". The facade stays.
    void RestartGame();
    // Start-up page, every routine on the root, the script environment, the content update, unused assets.
    void Clear();
    // Stops the routines and replaces the environment, keeping the page, the content update and the assets,
    // then reloads the catalog; when it reports, "require('app/init/main').HotUpdateRestart()" runs.
    void HotUpdateRestart();
    // Asks the engine to quit after this frame.
    void ShutDown();
    // Shows the packaged page "startup/startup_page" under the page root, once.
    void InitStartupPage();
    void DestroyStartupPage();
    // LuaEnvironment::Init, the script classes of every library, and the tick routine on the root.
    void InitLuaEnvironment();

    void OnUpdate() override;
    void OnFixedStep() override;
    void OnLateStep() override;
    void OnPause(bool paused) override;
    void OnFocus(bool focused) override;
    void OnQuit() override;
    void OnDisable() override;

    static constexpr std::string_view kStartupPage = "startup/startup_page";

  protected:
    void OnInit() override;
    void OnRelease() override;

  private:
    void InitGameConfigs();
    void InitReporter();
    // Runs a chunk in the current environment under "LuaMain"; nothing without one.
    static void RunMain(std::string_view chunk);

    bool addressableReady = false;  // the asset branch has reported; never cleared
    bool resourceReady = false;     // the download branch has reported; never cleared
    engine::Ref<engine::Node> startupPage_;
    engine::RoutineHandle tick_;
    static inline std::shared_ptr<QV::GameConfigs> gameConfigs;
    // Made by the first update restart and handed to every later one.
    static inline std::function<void()> hotUpdateCatalogCallback;
};

}  // namespace QV
