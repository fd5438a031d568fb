/*
 * Builds the shared empty record on the first call and returns it ever after.
 */
#include "download/manager/DownloadInfo.h"

namespace QVFramework::Download {

const std::shared_ptr<DownloadInfo>& DownloadInfo::Default() {
    static const std::shared_ptr<DownloadInfo> empty = std::make_shared<DownloadInfo>();
    return empty;
}

}  // namespace QVFramework::Download
