/*
 * Hands login, logout and bind reports to the functions a listener was built with, and keeps one
 * stored flag for whether a login type was chosen. SaveLoginType and GetLoginType share nothing
 * but that flag.
 */
#include "platform/login/LoginUtil.h"

#include <utility>

#include "engine/content/Prefs.h"

namespace QV::NativeCore {

NRLoginListener::NRLoginListener(TypedReport loginComplete, TypedReport logoutComplete,
                                 BindReport bindComplete)
    : loginComplete_(std::move(loginComplete)),
      logoutComplete_(std::move(logoutComplete)),
      bindComplete_(std::move(bindComplete)) {}

void NRLoginListener::LoginComplete(LoginType loginType, WLoginResult result,
                                    const std::string& loginInfoJson) {
    // Calling an empty std::function would throw, hence the test here and in the two methods
    // below.
    if (loginComplete_) loginComplete_(loginType, result, loginInfoJson);
}

void NRLoginListener::LogoutComplete(LoginType loginType, WLoginResult result, const std::string& msg) {
    if (logoutComplete_) logoutComplete_(loginType, result, msg);
}

void NRLoginListener::BindComplete(WLoginResult result, const std::string& msg) {
    if (bindComplete_) bindComplete_(result, msg);
}

std::shared_ptr<NRLoginListener> LoginUtil::Create(NRLoginListener::TypedReport loginComplete,
                                                   NRLoginListener::TypedReport logoutComplete,
                                                   NRLoginListener::BindReport bindComplete) {
    return std::make_shared<NRLoginListener>(std::move(loginComplete), std::move(logoutComplete),
                                             std::move(bindComplete));
}

void LoginUtil::SaveLoginType(LoginType type) {
    // Which type it was is lost: Guest and Google both store 1.
    engine::Prefs::SetInt(kHasLoginTypeKey, type != LoginType::None ? 1 : 0);
    engine::Prefs::Save();
}

bool LoginUtil::GetLoginType() {
    // The default 0 makes the answer false before anything was saved.
    return engine::Prefs::GetInt(kHasLoginTypeKey, 0) == 1;
}

}  // namespace QV::NativeCore
