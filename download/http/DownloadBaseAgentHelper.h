#pragma once
// The abstract base of agent helpers: what a helper need not do itself.

#include <any>
#include <string>

#include "download/http/AgentHelperContract.h"

namespace QVFramework::Download {

class DownloadBaseAgentHelper : public IDownloadAgentHelper {
  public:
    using IDownloadAgentHelper::Download;
    // Into a file given by path: does nothing (the download manager never calls it).
    virtual void Download(const std::string& downloadUri, const std::any& userData,
                          const std::string& filePath);

    void ResetHttp() override {}
    std::string GetMd5() override { return {}; }
    void Dispose() override {}
};

}  // namespace QVFramework::Download
