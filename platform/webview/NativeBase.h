#pragma once
// What every native view holds: the callback proxies of the three platforms. Create makes them.

#include <memory>

#include "platform/webview/AndroidProxy.h"
#include "platform/webview/IOSProxy.h"
#include "platform/webview/MacOSProxy.h"

namespace QVFramework::WebView {

class NativeBase {
  public:
    virtual ~NativeBase() = default;

    // Shared with the SDK, which calls it on its own threads.
    std::shared_ptr<AndroidProxy> androidProxy;
    std::unique_ptr<IOSProxy> iosProxy;
    std::unique_ptr<MacOSProxy> macOSProxy;

  protected:
    friend class FactoryManager;
    virtual void Create() {
        androidProxy = std::make_shared<AndroidProxy>();
        iosProxy = std::make_unique<IOSProxy>();
        macOSProxy = std::make_unique<MacOSProxy>();
    }
};

}  // namespace QVFramework::WebView
