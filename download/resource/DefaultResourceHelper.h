#pragma once
// The loader the download layer installs: a component on the foundation root's node that reads each URI with
// one engine web request (file:// included), waited for in a routine on the main thread.

#include <any>
#include <string>

#include "download/resource/IResourceHelper.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace QVFramework::Download {

class DefaultResourceHelper final : public engine::Component, public IResourceHelper {
  public:
    // The one on the foundation root's node, added on first use; null while there is no root.
    static DefaultResourceHelper* OnRoot();

    // The success callback gets the bytes and the seconds from the request's start to its end; the failure
    // callback the request's error text. The request is disposed before either runs.
    void LoadBytes(const std::string& filePath, const LoadBytesCallbacks& loadBytesCallbacks,
                   std::any userData) override;
    // Not implemented: throws StageworkException.
    void LoadRemoteBytes(const std::string& fileUri, const LoadBytesCallbacks& loadBytesCallbacks,
                         std::any userData);

  private:
    engine::Routine Load(std::string uri, LoadBytesCallbacks callbacks, std::any userData);
};

}  // namespace QVFramework::Download
