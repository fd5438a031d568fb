#pragma once
// Makes native views with their proxies. A process-wide singleton made on first use.

#include <memory>
#include <type_traits>

#include "frame/foundation/Singleton.h"
#include "platform/webview/NativeBase.h"

namespace QVFramework::WebView {

class FactoryManager : public Singleton<FactoryManager> {
  public:
    template <typename T>
    std::unique_ptr<T> CreateNative() {
        static_assert(std::is_base_of_v<NativeBase, T>);
        auto made = std::make_unique<T>();
        static_cast<NativeBase&>(*made).Create();
        return made;
    }

  private:
    friend class Singleton<FactoryManager>;
    FactoryManager() = default;
};

}  // namespace QVFramework::WebView
