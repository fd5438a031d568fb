#pragma once
// The login component. Its static half is the login-centre configuration: the packaged URL templates
// ("qvw_urls.json") get a domain filled in; the login centre's full configuration moves the domain and
// overlays the service addresses; the combination is handed to the SDK facade. Its instance half is the
// account login (WLoginAccount.cpp): guest, automatic, provider and SMS logins against the login server,
// binding a provider to a guest account, logout, and the saved login in the player preferences. The one
// instance lives on the node "WLogin", kept across scene loads; the static operations reach it. Main
// thread; requests and their time-outs are routines of the instance, resumed in the frame loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "platform/common/PersistentComponent.h"
#include "platform/device/UtcClock.h"
#include "platform/login/LoginCenterRecords.h"
#include "platform/login/LoginType.h"

namespace QV::NativeCore {

struct WsdkConfig;

class WLogin : public detail::PersistentComponent<WLogin> {
  public:
    using Templates = std::vector<std::pair<std::string, std::string>>;  // in the file's order
    using ConfigCallback = std::function<void(bool success, const std::string& text)>;

    static constexpr const char* UrlsFileName = "qvw_urls.json";
    static constexpr const char* NodeName = "WLogin";

    // Instance() is made on first use, and again after it was destroyed: its state then starts over, while
    // the templates, the domain and the game information are static and stay.

    // True when the template map is ready: read from the streaming-assets folder while it is empty. A file
    // that cannot be read or parsed logs "域名配置文件读取出错：请参考文档进行配置：" + guide +
    // "，或者找中台".
    static engine::Task<bool> InitUrlsIfNeeded();
    // "env" of the templates: 0 or 1 Sandbox, 2 or 3 Production, other numbers nothing; text that is no
    // 16-bit number throws std::invalid_argument (a format error).
    static void InitEnv();
    static void InitEnv(WsdkConfig& config);
    // "vsn_addr" filled with the domain; throws std::out_of_range without "vsn_addr".
    static std::string GetLoginCenterUrl();

    // Answers the callback before it returns, with the combination (cluster type 1).
    static void RequestDomain(const std::string& bundleId, const std::optional<std::string>& vsn,
                              ConfigCallback response, int32_t retryCount = 0, int32_t timeout = 0);
    // A non-empty domain replaces the current one; returns the combined JSON, handed on with success.
    static std::string CombineUrls(const std::optional<std::string>& domain, int32_t clusterType);
    // The combination's JSON alone: the templates filled with the current domain, the cluster type and the
    // stored full configuration's non-empty service addresses; nothing is stored or handed on.
    static std::string CombinedConfig(int32_t clusterType);

    // Requests of the login centre. Failures give errno -1 and the failure text; they never throw.
    static engine::Task<std::shared_ptr<const RspFullCfg>> GetFullLoginCenterConfig(
        int32_t serverId, std::optional<std::string> vsn);
    static engine::Task<RspServers> GetServerList();
    static engine::Task<RspNotice> GetNotice(int32_t language, std::optional<std::string> md5);

    // The start record's game information for the login requests.
    static void WloginInit(const WsdkConfig& config);
    static const Templates& GameInfo();

    static const Templates& LoginConfigDicTemp();
    static void SetLoginConfigDicTemp(Templates templates);
    static const std::optional<std::string>& Domain();
    // The login server's base address: the default (a setting) until the first combination.
    static std::string LoginBaseUrl();
    // The logged-in account id; 0 when none (the account login keeps it).
    static int64_t AccountId();
    static void SetAccountId(int64_t accountId);

    // Forgets every static value and the instance's state (tests).
    static void Reset();

    // The account login. Preferences of the saved login.
    static constexpr const char* AutoLoginKey = "WLogin_Auto_Login_Key";
    static constexpr const char* AccountIdKey = "AccountID";
    static constexpr const char* ShuMeiIdKey = "ShuMeiID";
    static constexpr const char* LoginTypeField = "QVLoginType";
    static constexpr const char* TokenField = "QVToken";
    static constexpr double kLoginTimeoutSeconds = 30;

    static void SetWLoginListener(std::shared_ptr<IWLoginListener> listener);
    static void UseOnceQVIdForInstall(bool useFlag);
    // Refused with Failed "Last login type did not clean", for this call's type, while a login, a bind or a
    // login request runs; the running one goes on.
    static void Login(LoginType loginType);
    static void GetMobileVerifyCode(const std::string& phoneNumber);
    static void MobileVerifyCodeLogin(const std::string& phoneNumber, const std::string& verifyCode,
                                      int32_t codeCdTime);
    // Whole seconds until another code may be asked for; 0 once that time has passed.
    static int32_t GetNextVerifyCodeTime();
    static void AccountIDLogin(int32_t account);
    // Developer builds with a configured secret only: throws std::logic_error before any effect otherwise
    // ("Don't use this API in release mode", "Developer token secret is not configured"); after a
    // successful login with the forged token it throws the first text too.
    static void LocalTokenLogin(int32_t account, int64_t expireTime);
    static void Bind(LoginType targetBindType);
    static void LoginOpenAntiDialog();
    // False unless the desktop channel is qqGames; then the game lobby login with the lobby manager's id and
    // key starts (type QQGmaes) and it is true.
    static bool TryWindowsLogin();
    static void Logout();
    static void ClearLoginInfo();
    static LoginType GetLoginType();
    static LoginType VisitorBindPlat();

    // Native replies (the rows "Login_loginCallback" and "Login_logoutCallback").
    static void OnNativeLoginComplete(const std::string& json);
    static void OnNativeLogoutComplete(const std::string& json);

    // Nothing in the client reaches these.
    static void Initialize(const std::string& baseUrl, const Templates& gameInfo);
    // Facebook 10002, Google 10001, AppleId 60001, MobileAuto 10007; throws std::invalid_argument
    // "Invalid LoginType " + name for any other.
    static int32_t ConvertLoginTypeToNativePlatformId(LoginType loginType);
    // 10001 "google", 10002 "facebook", 60001 "ios", else "unknown".
    static std::string ConvertThirdPlatformIdToName(int32_t platformId);

    // The state of a login in progress (tests).
    LoginType SelectedLoginType() const { return selectedLoginType_; }
    WLoginContext Context() const { return context_; }
    bool RequestInFlight() const { return pending_ != nullptr; }

    void OnDestroy() override;

  private:
    struct PendingRequest;
    class Account;
    friend class Account;

    std::optional<std::string> loginBaseUrl_;  // none: the default until the first combination
    int64_t accountId_ = 0;
    std::shared_ptr<IWLoginListener> listener_;
    LoginType selectedLoginType_ = LoginType::None;
    WLoginContext context_ = WLoginContext::Invalid;
    LoginType lastBindType_ = LoginType::None;
    UtcClock::TimePoint codeDeadline_ = UtcClock::TimePoint::min();
    std::shared_ptr<PendingRequest> pending_;  // the request slot
    uint64_t nextRequestId_ = 0;

    static inline int32_t codeCooldownSeconds_ = 60;
};

}  // namespace QV::NativeCore
