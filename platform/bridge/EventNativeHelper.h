#pragma once
// The outgoing half of the native call bridge: the eight activity methods, called by name on the running
// game activity through the engine's native bridge, and the reading of reply texts. What the native side
// throws (a NativeException: a missing method, a Java exception) reaches the caller unchanged. Main thread.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "frame/util/QVUtilityJson.h"
#include "platform/bridge/EventEntity.h"

namespace engine {
class NativeObject;
}

namespace QV::NativeCore {

class INativeHelper;

class EventNativeHelper {
  public:
    // Where the login-centre address of "Agreement_open" comes from (the login's URL templates). Empty
    // callables: nothing is loaded and the address is "".
    struct LoginCenter {
        std::function<void()> initUrlsIfNeeded;  // starts the template load; does not wait for it
        std::function<std::string()> getLoginCenterUrl;
    };

    // The replacement channel: nothing sets it, so it stays null.
    static inline INativeHelper* nativeHelper = nullptr;

    // The running game activity, read from the player class's currentActivity on first use and kept; null
    // while there is none (then read again on the next use).
    static std::shared_ptr<engine::NativeObject> Activity();
    // Replaces the kept activity; null makes the next use read it again (tests).
    static void SetActivity(std::shared_ptr<engine::NativeObject> activity);
    // The editor's canned answers: {"Utils_getWsdkId": the application identifier}. Nothing reads it.
    static const std::map<std::string, std::string>& DummyData();
    static void SetLoginCenter(LoginCenter loginCenter);

    static void CallNativeInit(const std::string& args, const std::string& callbackObject,
                               const std::string& callbackMethod);
    static void CallNativeUpdateInitData(const std::string& args);
    static void NativeSetConfigUrl(const std::string& configJson);
    static void NativeCreateRole(const std::string& roleJson);
    static void NativeEnterGame(const std::string& roleJson);
    static void NativeLevelUp(const std::string& roleJson);
    // "Agreement_open" sends its object with "url" set to the login-centre address, the template load
    // started first; arguments that are no JSON object are sent as given, with a warning.
    static void CallFuncWithCallback(const std::string& function, const std::string& args,
                                     const std::string& callbackObject, const std::string& callbackMethod);
    // callFunc's answer; none when the native side answers null (or no text).
    static std::optional<std::string> CallNativeMethodWithReturn(const std::string& function,
                                                                 const std::string& args);

    // A reply text {"statusCode", "data", "message"}: its data, or "" when the data is empty; none for an
    // empty (or null) text. statusCode and message are -1 and "" unless the text was read; an unreadable
    // text is logged as an error and gives "". Never throws.
    static std::optional<std::string> ParseConfig(std::string_view json, int& statusCode,
                                                  std::string& message);
    // The same, with the data read as a T: none for an empty text or empty data, and when the data cannot be
    // read, which is logged as an error only when the reply's status was 0.
    template <typename T>
    static std::optional<T> ParseConfig(std::string_view json, int& statusCode, std::string& message) {
        std::optional<ArgsJsonEntity> envelope;
        try {
            envelope = ReadReply(json, statusCode, message);
        } catch (const std::exception&) {
            return std::nullopt;  // statusCode is still -1: nothing is logged
        }
        if (!envelope || !envelope->data || envelope->data->empty()) return std::nullopt;
        try {
            return QVFramework::QVUtility::Json::ToObject<std::optional<T>>(*envelope->data);
        } catch (const std::exception& e) {
            if (statusCode == 0) engine::Log::Error(e.what());
            return std::nullopt;
        }
    }

    // The editor's stand-in for an asynchronous reply: raises the bus event callbackMethod with
    // {"statusCode": 0, "data": data, "message": "Engine Editor"}.
    static void CallDefaultDataToAction(const std::string& callbackMethod, const std::string& data);

  private:
    // The envelope of a reply text with statusCode and message copied out (-1 and "" until then); none for an
    // empty or null text. Throws StageworkException when the text cannot be read.
    static std::optional<ArgsJsonEntity> ReadReply(std::string_view json, int& statusCode,
                                                   std::string& message);
};

}  // namespace QV::NativeCore
