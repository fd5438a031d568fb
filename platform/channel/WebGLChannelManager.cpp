/*
 * Chooses the reading by the path: a file inside an Android package is read in one blocking call,
 * any other is awaited. The parsed record is kept for GetValueByKey, which passes each lookup on
 * to it.
 */
#include "platform/channel/WebGLChannelManager.h"

#include <exception>

#include "engine/content/Application.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtilityJson.h"
#include "platform/common/StreamingFile.h"
#include "platform/device/QVGameFileUtils.h"

namespace QV::NativeCore {

engine::Task<bool> WebGLChannelManager::InitChannel(const WsdkConfig&) {
    co_return true;
}

engine::Task<bool> WebGLChannelManager::LoadConfigFileContext() {
    const std::string path = engine::Application::StreamingAssetsPath() + "/" + kConfigFileName;
    std::string text;
    if (path.find("!/assets/") != std::string::npos) {
        try {
            text = QVGameFileUtils::SyncReadFileContent(path);
        } catch (const std::exception& e) {
            QVFramework::QVLog::Error(std::string("配置文件无法读取，请找中台->") + e.what());
            co_return false;
        }
    } else {
        text = co_await detail::ReadStreamingText(path);
    }
    // Returning before the assignment keeps a configuration loaded earlier, as the failed package
    // read above does; a parse that throws also leaves it in place.
    if (text.empty()) co_return false;
    config_ = QVFramework::QVUtility::Json::ToObject<WebGLChannel>(text);
    co_return true;
}

std::string WebGLChannelManager::GetValueByKey(const std::string& key) const {
    return config_ ? config_->GetValueByKey(key) : "";
}

}  // namespace QV::NativeCore
