#pragma once
// The resource manager behind frame/'s resource-loading interface (IResourceLoading), which the frame's
// display table loads through. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "frame/pool/IResourceLoading.h"

namespace QV {

class ResourceLoading : public IResourceLoading {
  public:
    // Through the current QVFacade::ResMgr; without one the callback gets null at once.
    void LoadAsync(const std::string& path, std::string_view typeName, LoadCallback callback) override;
    void Unload(const std::string& path) override;

    // Makes one and installs it as IResourceLoading::Current().
    static void Install();
};

}  // namespace QV
