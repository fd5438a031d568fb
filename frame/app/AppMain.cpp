#include "frame/app/AppMain.h"

#include <exception>
#include <string>
#include <typeinfo>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "binding/LuaEnv.h"
#include "engine/content/Application.h"
#include "engine/content/Resources.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "frame/app/GameConfigs.h"
#include "frame/app/Reporter.h"
#include "frame/base/FrameHooks.h"
#include "frame/facade/QVFacade.h"
#include "frame/foundation/detail/ComponentSingleton.h"
#include "frame/log/QVLog.h"
#include "frame/script/LuaEnvironment.h"
#include "frame/tools/LuaMain.h"

namespace QV {

namespace {

constexpr std::string_view kLaunchChunk = "require('app/init/main').Launch()";
constexpr std::string_view kRestartChunk = "require('app/init/main').Restart()";
constexpr std::string_view kHotUpdateRestartChunk = "require('app/init/main').HotUpdateRestart()";
constexpr const char* kMainChunkName = "LuaMain";
constexpr int kFullLogLevel = 3;  // the engine's "Log" level: information, warnings and errors

// The frame guard: the exception's type and full text (a script error's carries its traceback) as an error;
// the frame goes on.
template <typename Fn>
void Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        QVLog::Error(QVFramework::detail::ShortTypeName(typeid(e)) + ": " + e.what());
    } catch (...) {
        QVLog::Error("unknown exception");
    }
}

}  // namespace

AppMain::AppMain() = default;
AppMain::~AppMain() = default;

std::shared_ptr<QV::GameConfigs> AppMain::GameConfigs() {
    return gameConfigs;
}

void AppMain::OnInit() {
    QVLog::Info("[AppMain:OnInit]");  // the level is still the default here: filtered out
    // The script environment closes an old interpreter in a routine on the root.
    LuaEnvironment::SetRoutineHost([]() -> engine::Component* { return AppMain::Instance(); });
    LuaMain::SetRoutineHost([]() -> engine::Component* { return AppMain::Instance(); });
    InitGameConfigs();
    InitReporter();
}

void AppMain::OnRelease() {
    QVLog::Info("[AppMain] OnDestroy");
}

void AppMain::InitGameConfigs() {
    std::optional<QV::GameConfigs> loaded = QV::GameConfigs::Load();
    // A package without the settings is a packaging error (logged by Load); run on the defaults then.
    gameConfigs = std::make_shared<QV::GameConfigs>(loaded ? std::move(*loaded) : QV::GameConfigs());
    if (!gameConfigs->enableRelease) QVLog::SetLogType(kFullLogLevel);
}

void AppMain::InitReporter() {
    engine::Node* node = engine::World::Current().FindNode("Reporter");
    if (node == nullptr) return;
    Reporter* reporter = node->GetComponent<Reporter>();
    if (reporter == nullptr) return;
    if (!gameConfigs->enableRelease) {
        reporter->Initialize();
    } else {
        reporter->SetEnabled(false);
        node->SetActive(false);
    }
}

void AppMain::StartGame() {
    const FrameHooks& hooks = FrameHooks::Current();
    // The callbacks may outlive the root: they hold a handle, not the object.
    const engine::Ref<AppMain> self(this);
    if (hooks.addressablesInit) {
        hooks.addressablesInit([self] {
            if (!self) return;
            self->addressableReady = true;
            self->DoStartGame();
        });
    }
    const std::string readOnlyPath = engine::Application::StreamingAssetsPath() + "/assetbundles";
    const std::string readWritePath = engine::Application::PersistentDataPath() + "/assetbundles";
    if (hooks.downloadSetup) {
        hooks.downloadSetup(readWritePath, readOnlyPath, readWritePath, [self](bool /*success*/) {
            // Ready whatever the outcome: the download branch reports its own failures.
            if (!self) return;
            self->resourceReady = true;
            self->DoStartGame();
        });
    }
}

void AppMain::DoStartGame() {
    if (!addressableReady || !resourceReady) return;
    // A later report starts the scripts again. Init does not close a live interpreter, so close it here,
    // and its tick with it, or each repeat would leak one interpreter and add a tick routine.
    if (LuaEnvironment::LuaEnv() != nullptr) {
        StopRoutine(tick_);
        LuaEnvironment::Dispose();
    }
    InitLuaEnvironment();
    RunMain(kLaunchChunk);
}

void AppMain::InitLuaEnvironment() {
    LuaEnvironment::Init();
    binding::LuaEnv* env = LuaEnvironment::LuaEnv();
    const FrameHooks& hooks = FrameHooks::Current();
    if (env != nullptr) hooks.RegisterScriptClasses(*env);
    tick_ = StartRoutine(LuaEnvironment::DoTick());
}

void AppMain::RunMain(std::string_view chunk) {
    if (binding::LuaEnv* env = LuaEnvironment::LuaEnv()) env->DoString(chunk, kMainChunkName);
}

void AppMain::RestartGame() {
    QVLog::Info("[AppMain] RestartGame");
    Clear();
    InitLuaEnvironment();
    RunMain(kRestartChunk);
}

void AppMain::Clear() {
    DestroyStartupPage();
    StopAllRoutines();
    // Started after the stop above, the routine that closes the old interpreter next frame survives it.
    LuaEnvironment::Dispose();
    if (const auto& shutdown = FrameHooks::Current().hotUpdateShutdown) shutdown();
    engine::Application::UnloadUnusedAssets();
    // The full garbage collection has nothing to do: no interpreter is live any more.
}

void AppMain::HotUpdateRestart() {
    QVLog::Info("[AppMain] HotUpdateRestart");
    StopAllRoutines();
    LuaEnvironment::Dispose();
    InitLuaEnvironment();
    if (!hotUpdateCatalogCallback) hotUpdateCatalogCallback = [] { RunMain(kHotUpdateRestartChunk); };
    if (const auto& updateCatalog = FrameHooks::Current().addressablesUpdateCatalog)
        updateCatalog(hotUpdateCatalogCallback);
}

void AppMain::ShutDown() {
    QVLog::Info("[AppMain] ShutDown");
    engine::Application::RequestQuit();
}

void AppMain::InitStartupPage() {
    if (startupPage_) return;
    const engine::Ref<engine::Template> page = engine::Resources::LoadTemplate(kStartupPage);
    if (!page) return;  // a packaging error; Resources has logged it
    engine::Node* parent = nullptr;
    if (const auto& pageRoot = FrameHooks::Current().pageRoot) {
        if (engine::RectTransform* root = pageRoot()) parent = root->GetNode();
    }
    engine::Node* instance = engine::Instantiate(*page, parent, false);
    if (instance == nullptr) return;
    startupPage_ = instance;
    if (engine::RectTransform* rect = engine::RectTransform::Of(instance)) {
        rect->SetAnchoredPosition(glm::vec2(0.0f));
        rect->SetSizeDelta(glm::vec2(0.0f));
    }
    instance->GetTransform().SetLocalScale(glm::vec3(1.0f));
}

void AppMain::DestroyStartupPage() {
    if (!startupPage_) return;
    engine::Destroy(startupPage_.Get());
    startupPage_.Reset();
}

void AppMain::OnUpdate() {
    // One guard: a failing facade skips this frame's script update.
    Guarded([] {
        QVFacade::Update();
        LuaEnvironment::Update();
    });
}

void AppMain::OnFixedStep() {
    Guarded([] { LuaEnvironment::FixedUpdate(); });
}

void AppMain::OnLateStep() {
    Guarded([] { LuaEnvironment::LateUpdate(); });
}

void AppMain::OnPause(bool paused) {
    LuaEnvironment::OnApplicationPause(paused);
}

void AppMain::OnFocus(bool focused) {
    LuaEnvironment::OnApplicationFocus(focused);
}

void AppMain::OnQuit() {
    QVLog::Info("[AppMain] OnApplicationQuit");
    // Guarded, so that a failing script still leaves the clean-up to run: the content update is shut down
    // and the interpreter released even then.
    Guarded([] { LuaEnvironment::OnApplicationQuit(); });
    Clear();
}

void AppMain::OnDisable() {
    QVLog::Info("[AppMain] OnDisable");
    LuaEnvironment::OnDisable();
}

}  // namespace QV
