/*
 * Checks and stores the platform library's settings as one process-wide value. Load fills a copy
 * through a chain of reads and stores it only when the whole chain succeeds, so a refused setting
 * leaves the earlier values in force. UrlAllowed consults the stored value for plain http
 * addresses.
 */
#include "platform/PlatformSettings.h"

#include <algorithm>
#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"
#include "engine/core/Build.h"

namespace QV::NativeCore {

namespace {

engine::SettingsStore<PlatformSettings>& Store() {
    // Created on first use and never deleted, which keeps it valid during static destruction.
    static auto* store = new engine::SettingsStore<PlatformSettings>();
    return *store;
}

bool ValidAccountId(std::string_view text) {
    // Checked as text, not converted: 32 digits would overflow a 64-bit integer, and leading zeros
    // are accepted.
    return !text.empty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidTokenSecret(std::string_view text) {
    // Narrower than printable ASCII: a space is refused, leaving codes 33 to 126.
    return text.size() == 26 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

bool PlatformSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    PlatformSettings next = Current();
    // The chain stops at the first refused setting, so later ones are not read; next may then be
    // half filled and is dropped.
    const bool ok =
        settings.ReadString(kStandinScriptSetting, next.standinScript, error) &&
        settings.ReadString(kDevLoginNameSetting, next.devLoginName, error) &&
        settings.ReadString(kDevLoginAccountIdSetting, next.devLoginAccountId,
                            {"1 to 32 decimal digits", &ValidAccountId}, error) &&
        settings.ReadString(kDevPurchaseOrderIdSetting, next.devPurchaseOrderId, error) &&
        settings.ReadString(kDevPurchaseTokenSetting, next.devPurchaseToken, error) &&
        settings.ReadString(kGuideUrlSetting, next.guideUrl, error) &&
        settings.ReadString(kLoginConfigGuideUrlSetting, next.loginConfigGuideUrl, error) &&
        settings.ReadString(kLoginDefaultBaseUrlSetting, next.loginDefaultBaseUrl, error) &&
        settings.ReadBool(kAllowPlainHttpSetting, next.allowPlainHttp, error) &&
        settings.ReadString(kDevTokenSecretSetting, next.devTokenSecret,
                            {"26 printable ASCII characters", &ValidTokenSecret}, error) &&
        settings.ReadString(kPayNotifyUrlSetting, next.payNotifyUrl, error) &&
        settings.ReadString(kWebViewDefaultUrlSetting, next.webviewDefaultUrl, error) &&
        settings.ReadStringList(kWebViewMessageHostsSetting, next.webviewMessageHosts, error) &&
        settings.ReadInt(kQQGamesAppIdSetting, next.qqgamesAppId, error) &&
        settings.ReadStringList(kQQGamesAllowedProcessesSetting, next.qqgamesAllowedProcesses, error);
    if (!ok) return false;
    Set(std::move(next));
    return true;
}

PlatformSettings PlatformSettings::Current() {
    return Store().Get();
}

bool PlatformSettings::UrlAllowed(std::string_view url) {
    if (url.rfind("https://", 0) == 0) return true;
    return url.rfind("http://", 0) == 0 && engine::Build::IsDeveloper() && Current().allowPlainHttp;
}

void PlatformSettings::Set(PlatformSettings settings) {
    Store().Set(std::move(settings));
}

void PlatformSettings::Clear() {
    // The member initialisers apply again, so the default addresses come back rather than empty
    // strings.
    Set({});
}

}  // namespace QV::NativeCore
