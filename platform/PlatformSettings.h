#pragma once
// Settings of the platform library, read by QV::InstallPlatform from the package settings: the stand-in's
// script and the values the developer commands inject. Never logged (errors name the setting only); tests
// set their own. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class PackageSettings;
}

namespace QV::NativeCore {

struct PlatformSettings {
    // The JSON script of the native-SDK stand-in (docs/formats.md): a path, relative to the package folder
    // unless absolute; "" for none.
    static constexpr std::string_view kStandinScriptSetting = "platform.standinScript";
    // What the developer commands of EventServiceCallback inject: the test login's name and account id (used
    // as its uid and token), and the test purchase's order id and token. Unset, a command injects nothing.
    static constexpr std::string_view kDevLoginNameSetting = "platform.devCommands.loginName";
    static constexpr std::string_view kDevLoginAccountIdSetting = "platform.devCommands.loginAccountId";
    static constexpr std::string_view kDevPurchaseOrderIdSetting = "platform.devCommands.purchaseOrderId";
    static constexpr std::string_view kDevPurchaseTokenSetting = "platform.devCommands.purchaseToken";

    // The SDK's integration guide, named by the Sandbox checks' messages; the login-centre configuration's
    // guide, named when "qvw_urls.json" cannot be read; the login server's address until the first
    // combination of the templates; whether login-centre, login-server and pay-server addresses may be plain
    // http (developer builds only; refused elsewhere).
    static constexpr std::string_view kGuideUrlSetting = "platform.guideUrl";
    static constexpr std::string_view kLoginConfigGuideUrlSetting = "login.configGuideUrl";
    static constexpr std::string_view kLoginDefaultBaseUrlSetting = "login.defaultBaseUrl";
    static constexpr std::string_view kAllowPlainHttpSetting = "platform.allowPlainHttp";
    // The HS256 secret of the developer token login: 26 printable ASCII characters; unset, that login is
    // refused. Developer builds only read it.
    static constexpr std::string_view kDevTokenSecretSetting = "login.devTokenSecret";
    // The notify address the native "Pay_pay" carries: a placeholder the channels require but do not call.
    static constexpr std::string_view kPayNotifyUrlSetting = "pay.notifyUrl";

    // The web view component's page when its urlText is empty, and the hosts besides those the scripts
    // loaded whose https pages may send messages and JavaScript calls to the scripts.
    static constexpr std::string_view kWebViewDefaultUrlSetting = "webview.defaultUrl";
    static constexpr std::string_view kWebViewMessageHostsSetting = "webview.messageHosts";

    // The game lobby's application id in its pay window, and the programs (bare names, ".exe" added) the
    // lobby manager may start.
    static constexpr std::string_view kQQGamesAppIdSetting = "qqgames.appId";
    static constexpr std::string_view kQQGamesAllowedProcessesSetting = "qqgames.allowedProcesses";

    std::string standinScript;
    std::string webviewDefaultUrl = "https://www.qv.example/";
    std::vector<std::string> webviewMessageHosts;
    int qqgamesAppId = 0;
    std::vector<std::string> qqgamesAllowedProcesses;
    std::string guideUrl = "https://developer.qv.example/wsdk/guide";
    std::string loginConfigGuideUrl = "https://developer.qv.example/wsdk/qvw_urls";
    std::string loginDefaultBaseUrl = "https://login.qv.example";
    bool allowPlainHttp = false;
    std::string devTokenSecret;
    std::string payNotifyUrl = "https://notify.qv.example/pay";
    std::string devLoginName;
    std::string devLoginAccountId;  // 1 to 32 decimal digits
    std::string devPurchaseOrderId;
    std::string devPurchaseToken;

    // A missing key leaves its value as it is; a malformed value refuses the whole load: false, `error`
    // naming the setting, nothing changed.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static PlatformSettings Current();
    // An https address, or http where allowPlainHttp holds in a developer build.
    static bool UrlAllowed(std::string_view url);
    static void Set(PlatformSettings settings);
    // Forgets every value (tests).
    static void Clear();
};

}  // namespace QV::NativeCore
