#include "download/facade/HotUpdateUtils.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/content/Application.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace {

bool StaysInsideRoot(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view step = path.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string HotUpdateUtils::GetHotUpdateLoadPath(const std::string& relativePath) {
    std::string path = relativePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!StaysInsideRoot(path)) {
        QVLog::Error("[HotUpdateUtils] refused a content path outside the content root: " + relativePath);
        return {};
    }
    const std::string readWrite = engine::Application::PersistentDataPath() + "/" + path;
    std::error_code ec;
    if (verifiedCheck_ && std::filesystem::is_regular_file(readWrite, ec) && verifiedCheck_(readWrite))
        return readWrite;
    return engine::Application::StreamingAssetsPath() + "/" + path;
}

bool HotUpdateUtils::IsVerified(const std::string& readWritePath) {
    return verifiedCheck_ && verifiedCheck_(readWritePath);
}

void HotUpdateUtils::SetVerifiedCheck(VerifiedCheck check) {
    verifiedCheck_ = std::move(check);
}

}  // namespace QV
