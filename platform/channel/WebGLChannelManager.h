#pragma once
// The browser build's channel file ("webgl_channel.json" in the streaming-assets folder, the same shape as
// the desktop one). On this client the start-up completes at once and nothing reads the file; the reader and
// the lookups are here for the browser build. Main thread.

#include <optional>
#include <string>

#include "engine/core/Task.h"
#include "frame/foundation/Singleton.h"
#include "platform/channel/WindowsChannel.h"

namespace QV::NativeCore {

struct WsdkConfig;

class WebGLChannelManager : public QVFramework::Singleton<WebGLChannelManager> {
  public:
    // The browser file has the desktop file's shape, field for field.
    using WebGLParameters = WindowsParameters;
    using WebGLChannel = WindowsChannel;

    static constexpr const char* kConfigFileName = "webgl_channel.json";

    // Completes at once with true, without reading the file.
    engine::Task<bool> InitChannel(const WsdkConfig& config);
    // Reads "webgl_channel.json" into the configuration: false for an empty (or missing) text and for a file
    // the package reader cannot load (logged "配置文件无法读取，请找中台->" + why); an unreadable text
    // throws.
    engine::Task<bool> LoadConfigFileContext();
    // The configuration's lookup; "" before a file was read.
    std::string GetValueByKey(const std::string& key) const;
    const std::optional<WebGLChannel>& ChannelConfig() const { return config_; }

  private:
    friend class QVFramework::Singleton<WebGLChannelManager>;
    WebGLChannelManager() = default;

    std::optional<WebGLChannel> config_;
};

}  // namespace QV::NativeCore
