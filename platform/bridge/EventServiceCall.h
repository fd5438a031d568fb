#pragma once
// The static front of the native call bridge that the rest of the platform library uses: it names the reply
// target, raises events on the bus and subscribes listeners. An asynchronous native function F is sent with
// the reply object "EventServiceCallback" and the reply method F + "Callback", under which its reply is later
// raised on the bus. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "frame/events/EventDispatcher.h"
#include "frame/foundation/StageworkAction.h"

namespace QV::NativeCore {

class EventServiceCall {
  public:
    // The engine object that receives every native reply.
    static constexpr const char* EventServiceCallbackName = "EventServiceCallback";

    // Raises the bus event with one text (synchronously; nothing without a listener). A listener that throws,
    // or one of another shape, makes it throw EventException.
    static void CallService(std::string_view eventName, const std::string& text);
    static void CallService(std::string_view eventName, const std::string& first, const std::string& second);
    // True while the bus has a listener under the name.
    static bool ContainsService(std::string_view eventName);

    // init with the reply object "EventServiceCallback" and the reply method "initCallback".
    static void NativeCallInit(const std::string& configJson);
    static void NativeCallUpdateInitData(const std::string& configJson);
    static void NativeCreateRole(const std::string& roleJson);
    static void NativeEnterGame(const std::string& roleJson);
    static void NativeLevelUp(const std::string& roleJson);
    static void NativeSetConfigUrl(const std::string& configJson);
    static void NativeCallFuncWithCallback(const std::string& function, const std::string& args = "");
    // The synchronous answer; none when the native side has none.
    static std::optional<std::string> NativeCallWithReturn(const std::string& function,
                                                           const std::string& args = "");
    static std::optional<std::string> NativeCallFuncReturn(const std::string& function);

    template <typename T>
    static void RegisterEvent(std::string_view eventName, QVFramework::StageworkAction<const T&> listener) {
        QVFramework::EventDispatcher::RegEventListener<T>(eventName, std::move(listener));
    }
    template <typename T>
    static void UnRegisterEvent(std::string_view eventName, QVFramework::StageworkAction<const T&> listener) {
        QVFramework::EventDispatcher::UnRegEventListener<T>(eventName, std::move(listener));
    }
};

}  // namespace QV::NativeCore
