#pragma once
// A component that calls activity methods directly and keeps one-text message handlers per plugin. Nothing
// in the client makes it or looks a handler up, so no native message reaches the registry; it is here for
// the scripts. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace engine {
class NativeObject;
}

namespace QV::NativeCore {

class QVGameActivityService : public engine::Component {
  public:
    using Handle = std::function<void(const std::string&)>;

    class MessageHandler {
      public:
        // Adds the handler only when the name is not taken; true when added.
        bool Add(const std::string& name, Handle handle);
        // True when a handler was removed.
        bool Remove(const std::string& name);
        // Null when there is none.
        const Handle* TryGet(const std::string& name) const;
        bool Empty() const { return handlers_.empty(); }

      private:
        std::map<std::string, Handle, std::less<>> handlers_;
    };

    // The live component, or one made on a new node "QVGameActivityService" that survives scene loads.
    static QVGameActivityService* Instance();

    void OnCreate() override;
    void OnDestroy() override;

    // Calls the activity's method by name with the texts given; what the native side throws passes on.
    void CallNativeMethod(const std::string& methodName, const std::vector<std::string>& args = {});
    void AddNativeMessageHandle(int32_t pluginId, const std::string& handleName, Handle handle);
    // The plugin's entry goes with its last handler.
    void RemoveNativeMessageHandle(int32_t pluginId, const std::string& handleName);
    // Null when the plugin has no handler.
    const MessageHandler* FindMessageHandler(int32_t pluginId) const;

  private:
    std::map<int32_t, MessageHandler> messageHandlers;
};

}  // namespace QV::NativeCore
