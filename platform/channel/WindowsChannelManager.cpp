/*
 * Loads the desktop channel file in one blocking pass and keeps the parsed record for
 * GetValueByKey. How a failure shows depends on the stage: a missing file throws, a failed read is
 * logged and ends the load, and a parse error passes on.
 */
#include "platform/channel/WindowsChannelManager.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "engine/content/Application.h"
#include "frame/foundation/StageworkException.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtilityJson.h"
#include "platform/common/StreamingFile.h"

namespace QV::NativeCore {

std::string WindowsChannelManager::DescriptionOf(Channel channel) {
    switch (channel) {
        case Channel::official:
            return "official";
        case Channel::qqGames:
            return "qqGames";
        case Channel::cnofficial:
            return "cnofficial";
    }
    // Reached by values outside the enumeration, such as the 0 that channel_ starts with.
    return "";
}

void WindowsChannelManager::InitChannel(const WsdkConfig&) {}

IPayController* WindowsChannelManager::CreatePayController() {
    throw QVFramework::NotImplementedError(kOnlyStandalone);
}

std::string WindowsChannelManager::GetCurrentChannelName() {
    throw QVFramework::NotImplementedError(kOnlyStandalone);
}

void WindowsChannelManager::LoadChannelConfigFile(const std::string&) {
    throw QVFramework::NotImplementedError(kOnlyStandalone);
}

void WindowsChannelManager::LoadConfigFileContext() {
    const std::string path = engine::Application::StreamingAssetsPath() + "/" + kConfigFileName;
    const bool inPackage = path.find("!/assets/") != std::string::npos;
    std::error_code error;
    // Package entries are not files of the file system, so this check would reject them all. With
    // the error-code overload a failed lookup counts as a missing file instead of throwing its own
    // error.
    if (!inPackage && !std::filesystem::is_regular_file(path, error))
        throw std::runtime_error("WindowsChannelManager LoadConfigFileContext 配置文件不存在，请联系中台");
    std::string text;
    try {
        text = detail::ReadStreamingTextNow(path);
    } catch (const std::exception& e) {
        QVFramework::QVLog::Error(std::string("配置文件无法读取，请找中台->") + e.what());
        // The caller gets no sign of this failure, and a configuration loaded earlier stays in
        // use.
        return;
    }
    config_ = QVFramework::QVUtility::Json::ToObject<WindowsChannel>(text);
}

std::string WindowsChannelManager::GetValueByKey(const std::string& key) const {
    return config_ ? config_->GetValueByKey(key) : "";
}

}  // namespace QV::NativeCore
