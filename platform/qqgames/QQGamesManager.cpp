/*
 * Reads the lobby's launch arguments, opens the channel to the lobby with them and passes JSON
 * commands through it. Init fetches the app id from the settings, Initialization creates the
 * channel, and the sending methods do nothing until there is one. OnUpdate has to keep running,
 * since the replies reach their callbacks there.
 */
#include "platform/qqgames/QQGamesManager.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtilityJson.h"
#include "platform/PlatformSettings.h"
#include "platform/qqgames/LobbyCommands.h"

extern char** environ;

namespace QV::NativeCore {

void QQGamesManager::Init() {
    AppId = PlatformSettings::Current().qqgamesAppId;
}

void QQGamesManager::Initialization() {
    if (initialized_) return;
    commandLine_ = engine::Application::CommandLine();
    commandLineArgs_ = engine::Application::CommandLineArgs();
    const QQGamesLaunchArguments launch = QQGamesLaunchArguments::Read(commandLine_, commandLineArgs_);
    Id = launch.Id;
    Key = launch.Key;
    Pfkey = launch.Pfkey;
    Port = launch.Port;
    // Without an id or a port initialized_ stays false, so a later call reads the arguments again.
    if (Id.empty() || Port == 0 || channel_) return;
    channel_ = std::make_unique<QQGamesChannel>();
    channel_->Initialization(Port, Id);
    initialized_ = true;
}

void QQGamesManager::SendCommand(const std::string& cmd, const std::string& param,
                                 const std::string& callbackCmd, Callback callback) {
    // With no channel the callback is dropped without being called, so a caller must not depend on
    // an answer.
    if (!channel_) return;
    const ParamCommand command{cmd, EscapeDataString(param)};
    channel_->SendMessage(QVFramework::QVUtility::Json::ToJson(command), callbackCmd, std::move(callback));
}

void QQGamesManager::OpenWindow(const std::string& url, const std::string& caption, const std::string& param,
                                Callback callback, int32_t width, int32_t height) {
    if (!channel_) return;
    const ExtentionParamCommand command{"open_web", EscapeDataString(param), caption, width, height, url};
    // Each window waits under the same reply name, so opening a second one while the first still
    // waits for its reply throws std::invalid_argument.
    channel_->SendMessage(QVFramework::QVUtility::Json::ToJson(command), "web_close", std::move(callback));
}

void QQGamesManager::StartProcess(const std::string& exeName) {
    if (!ProcessAllowed(exeName, PlatformSettings::Current().qqgamesAllowedProcesses))
        throw std::invalid_argument("StartProcess: " + exeName + " is not an allowed program");
    std::string arguments;
    for (const std::string& arg : commandLineArgs_) arguments += arg + " ";
    const std::string program = (std::filesystem::current_path() / (exeName + ".exe")).string();
    // argv holds pointers into program and arguments, so both must live until the spawn call
    // returns; the null ends the list.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), arguments.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        engine::Log::Error("StartProcess: cannot start " + exeName);
}

void QQGamesManager::Release() {
    if (channel_) {
        // The exit message goes first, because Release drops the socket it needs.
        channel_->SendMessage("{'cmd':'game_exit'}", "", nullptr);
        channel_->Release();
    }
    channel_.reset();
    initialized_ = false;
}

void QQGamesManager::OnUpdate() {
    if (channel_) channel_->Update();
}

}  // namespace QV::NativeCore
