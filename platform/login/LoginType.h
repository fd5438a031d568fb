#pragma once
// The account login's enumerations and its listener: the login types with the names the native SDK knows
// them by, the results, the contexts, and what the scripts' listener receives. Main thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace QV::NativeCore {

enum class LoginType : int32_t {
    None = 0,
    AutoLogin = 1,
    Guest = 2,
    Facebook = 3,
    Google = 4,
    QQ = 5,
    WeChat = 6,
    AppleId = 7,
    MobileAuto = 8,
    MobileCode = 9,
    Domestic = 10,
    QQGmaes = 11,
    WeChatMiniGame = 12,
    MiniProgram = 13,
};

enum class WLoginResult : int32_t {
    Success = 0,
    Failed = 1,
    Cancel = 2,
    NetworkRequestError = 3,
    ServerResponseError = 4,
    BindInvalidThirdType = 5,
    CodePhoneGetFailed = -101,
    CodePhoneAuthFailed = -102,
    CodePhoneOtherLoginWay = -103,
    CodePhoneVerifyCodeFailed = -104,
    NativeFailed = -103,  // the same value as CodePhoneOtherLoginWay
};

enum class WLoginContext : int32_t { Invalid = 0, Login = 1, Bind = 2 };

class LoginTypeExtension {
  public:
    // The enumeration's name ("Guest"); the number as text for a value outside it.
    static std::string Name(LoginType type);
    // The name with its first letter lower-cased: what the native SDK's "loginType" takes ("qQ").
    static std::string ToPlatform(LoginType type);
};

// What the login reports; the scripts' adapter is NRLoginListener.
class IWLoginListener {
  public:
    virtual ~IWLoginListener() = default;
    virtual void LoginComplete(LoginType loginType, WLoginResult result,
                               const std::string& loginInfoJson) = 0;
    virtual void LogoutComplete(LoginType loginType, WLoginResult result, const std::string& msg) = 0;
    virtual void BindComplete(WLoginResult result, const std::string& msg) = 0;
};

}  // namespace QV::NativeCore
