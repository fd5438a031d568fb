#pragma once
// The base of agent helpers: the four event lists with their raising, and what a helper need not do itself.

#include <any>
#include <string>

#include "download/manager/AgentHelperEvents.h"

namespace QVFramework::Download {

class DownloadBaseAgentHelper : public EventedAgentHelper {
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
