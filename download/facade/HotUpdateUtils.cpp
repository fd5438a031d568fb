/*
 * Resolves a content path to the downloaded copy when the resource component answers with a
 * read-write one at Hashed level, and to the packaged copy otherwise. The check behind IsVerified
 * is a callable that SetVerifiedCheck installs, so this class holds no knowledge of the installed
 * list.
 */
#include "download/facade/HotUpdateUtils.h"

#include "download/common/ContentPaths.h"
#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "engine/content/Application.h"
#include "frame/log/QVLog.h"
#include "frame/util/QVUtilityPath.h"

namespace QV {

std::string HotUpdateUtils::GetHotUpdateLoadPath(const std::string& relativePath) {
    // Normalised before the check, so that a ".." step written with backslashes is caught as well.
    const std::string path = QVFramework::QVUtility::Path::GetRegularPath(relativePath);
    if (!QVFramework::Download::StaysInsideRoot(path)) {
        QVLog::Error("[HotUpdateUtils] refused a content path outside the content root: " + relativePath);
        return {};
    }
    if (const QVFramework::Download::ResourceComponent* component =
            QVFramework::WDownload::ResourceComponent()) {
        bool readWrite = false;
        std::string resolved = component->ResolveAssetPath(
            engine::Application::PersistentDataPath() + "/" + path, VerifyLevel::Hashed, readWrite);
        // A path outside the address root has no read-only form of its own: it is the packaged copy then.
        if (readWrite || !resolved.starts_with(engine::Application::PersistentDataPath() + "/"))
            return resolved;
    }
    return engine::Application::StreamingAssetsPath() + "/" + path;
}

bool HotUpdateUtils::IsVerified(const std::string& readWritePath, const FileStamp& stamp, VerifyLevel level) {
    // Calling an empty std::function throws, so its presence is tested first.
    return verifiedCheck_ && verifiedCheck_(readWritePath, stamp, level);
}

void HotUpdateUtils::SetVerifiedCheck(VerifiedCheck check) {
    verifiedCheck_ = std::move(check);
}

}  // namespace QV
