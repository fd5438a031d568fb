#pragma once
// The game lobby manager: reads the lobby's launch arguments, keeps its channel, runs the channel's
// main-thread work once per frame and tells the lobby when the game exits. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/foundation/NativeCoreMonoSingleton.h"
#include "platform/qqgames/QQGamesChannel.h"

namespace QV::NativeCore {

class QQGamesManager : public MonoSingleton::MonoSingleton<QQGamesManager> {
  public:
    using Callback = QQGamesChannel::Callback;

    std::string Id;
    std::string Key;
    std::string Pfkey;
    int32_t Port = 0;
    int32_t AppId = 0;  // the setting qqgames.appId
    std::string GameCode;
    int32_t GameId = 0;

    // Once: reads the launch arguments ("CommandLine is null" without a command line) and, with an id and a
    // port and no channel yet, starts the channel.
    void Initialization();
    void SendCommand(const std::string& cmd, const std::string& param, const std::string& callbackCmd,
                     Callback callback);
    void OpenWindow(const std::string& url, const std::string& caption, const std::string& param,
                    Callback callback, int32_t width, int32_t height);
    // Starts exeName + ".exe" of the current folder with the launch arguments, each followed by a blank, as
    // one argument. Only a bare name listed in qqgames.allowedProcesses: else std::invalid_argument. Not for
    // scripts, since the arguments carry the player's lobby key.
    void StartProcess(const std::string& exeName);

    QQGamesChannel* Channel() { return channel_.get(); }
    bool Initialized() const { return initialized_; }

    void Init() override;
    // Sends "{'cmd':'game_exit'}", releases the channel and forgets it.
    void Release() override;
    void OnUpdate() override;

  private:
    std::unique_ptr<QQGamesChannel> channel_;
    std::string commandLine_;
    std::vector<std::string> commandLineArgs_;
    bool initialized_ = false;
};

}  // namespace QV::NativeCore
