#pragma once
// A channel through which another native side could stand in for the game activity. No class implements it
// and nothing installs it (EventNativeHelper::nativeHelper stays empty): the outgoing calls always go to the
// activity. Its two readers are the SDK start (SetupCommonHandler) and the payment core
// (CreatePayController).

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace QV::NativeCore {

class IPayStore;

class INativeHelper {
  public:
    using StringMapProvider = std::function<std::map<std::string, std::string>()>;

    virtual ~INativeHelper() = default;
    virtual void CallNativeInit(const std::string& args, const std::string& callbackObject,
                                const std::string& callbackMethod) = 0;
    virtual void CallNativeUpdateInitData(const std::string& args) = 0;
    virtual void NativeSetConfigUrl(const std::string& configJson) = 0;
    virtual void NativeCreateRole(const std::string& roleJson) = 0;
    virtual void NativeEnterGame(const std::string& roleJson) = 0;
    virtual void NativeLevelUp(const std::string& roleJson) = 0;
    virtual void CallFuncWithCallback(const std::string& function, const std::string& args,
                                      const std::string& callbackObject,
                                      const std::string& callbackMethod) = 0;
    virtual std::string CallNativeMethodWithReturn(const std::string& function, const std::string& args) = 0;
    virtual void SetupParams() = 0;
    virtual void SetupCommonHandler(StringMapProvider clientInfo, StringMapProvider gameInfo) = 0;
    virtual std::shared_ptr<IPayStore> CreatePayController() = 0;
};

}  // namespace QV::NativeCore
