#pragma once
// The scripts' side of the login: NRLoginListener forwards each report to the function a script gave for it
// (none given: the report is dropped), and LoginUtil makes one and keeps whether a login type was chosen.
// Main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/login/LoginType.h"

namespace QV::NativeCore {

class NRLoginListener : public IWLoginListener {
  public:
    using TypedReport = std::function<void(LoginType, WLoginResult, const std::string&)>;
    using BindReport = std::function<void(WLoginResult, const std::string&)>;

    NRLoginListener(TypedReport loginComplete, TypedReport logoutComplete, BindReport bindComplete);

    void LoginComplete(LoginType loginType, WLoginResult result, const std::string& loginInfoJson) override;
    void LogoutComplete(LoginType loginType, WLoginResult result, const std::string& msg) override;
    void BindComplete(WLoginResult result, const std::string& msg) override;

  private:
    TypedReport loginComplete_;
    TypedReport logoutComplete_;
    BindReport bindComplete_;
};

class LoginUtil {
  public:
    static constexpr const char* kHasLoginTypeKey = "login_util_has_login_type";

    static std::shared_ptr<NRLoginListener> Create(NRLoginListener::TypedReport loginComplete,
                                                   NRLoginListener::TypedReport logoutComplete,
                                                   NRLoginListener::BindReport bindComplete);
    // The integer preference: 1 when the type is not None, else 0.
    static void SaveLoginType(LoginType type);
    // True when the preference is 1.
    static bool GetLoginType();

    // Scripts read and replace it; "VERSION_JSON" at start.
    static inline std::string VERSION_JSON = "VERSION_JSON";
};

}  // namespace QV::NativeCore
