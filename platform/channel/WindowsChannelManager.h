#pragma once
// The desktop build's channel: which distribution it is (the QQ game lobby's login is chosen by qqGames)
// and its channel file. On this client the start-up hook is empty, the channel stays unset, the desktop store
// is refused and nothing reads the file; the reader and the lookups are here for the desktop build. Main
// thread.

#include <cstdint>
#include <optional>
#include <string>

#include "frame/foundation/Singleton.h"
#include "platform/channel/WindowsChannel.h"

namespace QV::NativeCore {

class IPayController;
struct WsdkConfig;

class WindowsChannelManager : public QVFramework::Singleton<WindowsChannelManager> {
  public:
    enum class Channel : int32_t { official = 1, qqGames = 2, cnofficial = 4 };
    // A member's description name ("official", "qqGames", "cnofficial"); "" for a value without a member.
    static std::string DescriptionOf(Channel channel);

    static constexpr const char* kConfigFileName = "windows_channel.json";
    static constexpr const char* kOnlyStandalone = "Only support windows standlone";

    // 0 until a desktop build's start-up sets it.
    Channel channel() const { return channel_; }
    // Empty on this client.
    void InitChannel(const WsdkConfig& config);
    // Each throws QVFramework::NotImplementedError "Only support windows standlone".
    IPayController* CreatePayController();
    std::string GetCurrentChannelName();
    void LoadChannelConfigFile(const std::string& channelName);

    // Reads "windows_channel.json" of the streaming-assets folder into the configuration. A missing file
    // throws std::runtime_error "WindowsChannelManager LoadConfigFileContext 配置文件不存在，请联系中台"; a
    // file the package reader cannot load is logged ("配置文件无法读取，请找中台->" + why); what else fails,
    // an unreadable text included, passes to the caller.
    void LoadConfigFileContext();
    // The configuration's lookup; "" before a file was read.
    std::string GetValueByKey(const std::string& key) const;
    const std::optional<WindowsChannel>& ChannelConfig() const { return config_; }

    // What a desktop build's start-up sets; nothing on this client calls it.
    void SetChannel(Channel channel) { channel_ = channel; }

  private:
    friend class QVFramework::Singleton<WindowsChannelManager>;
    WindowsChannelManager() = default;

    Channel channel_ = Channel{0};
    std::optional<WindowsChannel> config_;
};

}  // namespace QV::NativeCore
