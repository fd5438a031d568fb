/*
 * Keeps the pass string in a process-wide store and, when the component starts, passes its tail to
 * the bundle-password hook and starts the application root. Settings and hook must be in place
 * before OnStart, which reads them once.
 */
#include "frame/app/Launcher.h"

#include <utility>

#include "engine/content/Application.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"
#include "frame/app/AppMain.h"
#include "frame/base/FrameHooks.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace {

// Multi-byte UTF-8 characters fail too: their bytes are negative where char is signed, above 0x7e
// where it is not.
bool IsPassString(std::string_view text) {
    if (text.size() != LauncherSettings::kEncryptPwdLength) return false;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

engine::SettingsStore<LauncherSettings>& Store() {
    static auto* store = new engine::SettingsStore<LauncherSettings>();
    return *store;
}

}  // namespace

bool LauncherSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    // Works on a copy, so a refusal leaves the stored settings untouched.
    LauncherSettings next = Current();
    if (!settings.ReadString(kEncryptPwdSetting, next.encryptPwd,
                             {"40 printable ASCII characters", &IsPassString}, error))
        return false;
    Set(std::move(next));
    return true;
}

LauncherSettings LauncherSettings::Current() {
    return Store().Get();
}

void LauncherSettings::Set(LauncherSettings settings) {
    Store().Set(std::move(settings));
}

void LauncherSettings::Clear() {
    Set({});
}

void Launcher::OnStart() {
    // Text is UTF-8 already: its bytes are the encoding.
    const std::string encryptPwd = EncryptPwd();
    // A 40-character string gives a 35-byte password; Set checks no length, so a string of 5 bytes
    // or fewer lands in the warning.
    if (encryptPwd.size() > kPasswordOffset) {
        if (const auto& store = FrameHooks::Current().setBundlePassword)
            store(encryptPwd.substr(kPasswordOffset));
    } else {
        QVLog::Warning("[Launcher] no bundle pass string is configured; the bundle password stays as it is");
    }
    engine::Application::SetSleepTimeout(engine::Application::kNeverSleep);
    // Last, because the asset branch may report inside StartGame, when the password must already
    // be stored.
    if (AppMain* root = AppMain::Instance()) root->StartGame();
}

}  // namespace QV
