#pragma once
// The SDK facade: starts the native SDK, finishes the start on its reply, forwards role events, offers the
// generic SDK calls, keeps the login-centre configuration and builds the version query from it. Main thread;
// awaitables resume in the frame loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Task.h"
#include "frame/foundation/StageworkAction.h"
#include "net/rpc/WNetUtility.h"
#include "platform/login/LoginCenterRecords.h"
#include "platform/sdk/WsdkConfig.h"

namespace QV::NativeCore {

class Wsdk {
  public:
    using RspVsn = WNet::Utility::WNetUtility::RspVsn;
    using VsnCallback = std::function<void(std::shared_ptr<RspVsn>)>;

    static constexpr const char* InitCallback = "InitCallback";
    static constexpr const char* ApplicationDataFileName = "ApplicationData.json";
    static constexpr const char* CallbackSuffix = "Callback";
    static constexpr const char* LogTag = "Wsdk";
    static constexpr const char* SocialService = "SocialService";
    static constexpr const char* RnService = "RnService";

    struct Login {
        static constexpr const char* LoginBegin = "Login_login";
        static constexpr const char* LoginOut = "Login_logout";
    };
    struct LoginCallback {
        static constexpr const char* LoginOutAntiTimeOut = "Login_antiTimeOut";
        static constexpr const char* LoginOpenAntiDialogCallback = "Login_openAntiDialogCallback";
    };
    struct Social {
        static constexpr const char* Open = "Social_open";
        static constexpr const char* IsRedPoint = "Social_checkNews";
    };
    struct SocialCallback {
        static constexpr const char* Close = "OnNativeCloseSocial";
        static constexpr const char* IsRedPoint = "OnSocialHasNewsCallback";
    };
    struct Customer {
        static constexpr const char* Open = "Customer_open";
    };
    struct CustomerCallback {
        static constexpr const char* Close = "OnCustomerClose";
        static constexpr const char* IsRedPoint = "OnCustomerHasNewsCallback";
    };
    struct Chat {
        static constexpr const char* Open = "Chat_open";
        static constexpr const char* PmOpen = "Chat_pmOpen";
    };
    struct ChatCallback {
        static constexpr const char* IsRedPoint = "OnNativeHasChatNewsCallback";
        static constexpr const char* Close = "OnNativeCloseChatCallback";
        static constexpr const char* Open = "Chat_openCallback";
        static constexpr const char* PmOpen = "Chat_pmOpenCallback";
    };
    struct Utility {
        static constexpr const char* RequestAttCallback = "OnNativeRequestIOSAtt";
        static constexpr const char* ConfirmHasExitDialogCallback = "ExitDialogCallback";
        static constexpr const char* ShowExitDialog = "Login_showExitDialogCallback";
        static constexpr const char* GetWsdkId = "Utils_getWsdkId";
        static constexpr const char* GetTouTiaoId = "Event_getTouTiaoId";
        static constexpr const char* AppVersion = "AppVersion";
        static constexpr const char* ChooseSystemMedia = "ChooseSystemMedia";
    };
    // Analytics events: platform/analytics/ThirdEvent.h.
    class ThirdEvent;

    struct Config {
        static constexpr const char* ClusterType = "cluster_type";
        static constexpr const char* WgateAddr = "wgate_addr";
        static constexpr const char* VsnAddr = "vsn_addr";
        static constexpr const char* WpayAddr = "wpay_addr";
        static constexpr const char* WchatAddr = "wchat_addr";
        static constexpr const char* CommunityWebAddr = "community_web_addr";
        static constexpr const char* CommunitySrvAddr = "community_srv_addr";
        static constexpr const char* AicsWsAddr = "aics_ws_addr";
        static constexpr const char* AicsHttpAddr = "aics_http_addr";
        static constexpr const char* Channel = "channel";
        static constexpr const char* Language = "language";
        static constexpr const char* ChannelTag = "channel_tag";
        static constexpr const char* GameCode = "game_cd";

        // Throws std::logic_error in Sandbox when the start record has no vsn.
        static void ValidateLoginCenter();
        // Stores the combined configuration, sets the pay server and sends it to setConfigUrl; failures are
        // reported as "login_configure_fail".
        static void OnRequestLoginCenterCompleted(bool success, const std::string& json);
        static void OnRequestVsnCompleted(const std::shared_ptr<RspVsn>& record);
    };

    // Start-up hooks: the task loop needs nothing (engine::Player runs tasks); the log client's bundle id.
    static void InitTaskLoop() {}
    static void UpdateWLogBundleId();

    // Once per process; a second call logs "Wsdk already initialized" and gives false.
    static engine::Task<bool> Init(WsdkConfig config);
    // Starts Init with the record read from JSON and drops its result.
    static void InitForLua(const std::string& json);
    static void UpdateInitData(const WsdkUpdatedConfig& config);
    static void UpdateWsdkInfo(const std::string& json);
    // The reply of native init ("initCallback").
    static void OnNativeInit(const std::string& jsonArgs);
    // Once: the callback node "EventServiceCallback" under the root's node (a root on "Stagework" made only
    // when none exists), and the program's service rows on the bus.
    static void VerifyEnv();
    // WLogin::GetLoginCenterUrl, or "" while the templates have no "vsn_addr" (the bridge's and the probe's
    // provider).
    static std::string LoginCenterUrlOrEmpty();

    static void CallService(const std::string& action, const std::string& args);
    static std::optional<std::string> CallFunction(std::string_view action, std::string_view args);
    static void Subscribe(const std::string& name,
                          const QVFramework::StageworkAction<const std::string&>& observer);
    static void Unsubscribe(const std::string& name,
                            const QVFramework::StageworkAction<const std::string&>& observer);
    static void Release();

    static void RoleCreated(const RoleInfo& info);
    static void RoleEnterGame(const RoleInfo& info);
    static void RoleLevelUp(const RoleInfo& info);
    static void RoleCreatedForLua(const std::string& json);
    static void RoleEnterGameForLua(const std::string& json);
    static void RoleLevelUpForLua(const std::string& json);

    static void RequestLoginCenter(std::function<void(bool, const std::string&)> response, int32_t retryCount,
                                   int32_t timeout);
    static engine::Task<std::shared_ptr<const RspFullCfg>> GetLoginCenterFullConfig(int32_t serverId);
    static void GetLoginCenterFullConfigCallback(
        int32_t serverId, std::function<void(std::shared_ptr<const RspFullCfg>)> response);
    static engine::Task<RspServers> GetServerList();
    static void GetServerListCallback(std::function<void(const RspServers&)> response);
    static engine::Task<RspNotice> GetNotice(int32_t language, std::optional<std::string> md5);
    static void GetNoticeCallback(int32_t language, std::optional<std::string> md5,
                                  std::function<void(const RspNotice&)> response);

    // Of the given configuration, else of the stored one; nothing stored gives a failed record.
    static RspVsn GetVsnConfig(const RspFullCfg* cfg = nullptr);
    static void RequestVsn(int32_t serverId, VsnCallback callback, int32_t retryCount, float timeout);
    static void RequestVsnForLua(int32_t serverId, std::function<void(const std::string&)> callback,
                                 int32_t retryCount, float timeout);
    // The version record as JSON with the eight keys of the script form.
    static std::string VsnToJson(const RspVsn& record);
    // HEAD with If-None-Match "": 200 gives the "etag" header (none without one), another success "";
    // a failed request fails the task.
    static engine::Task<std::optional<std::string>> GetUrlEtagWrap(std::string url);

    static std::string GetWsdkId();
    static std::string GetApplicationIdentifier();
    static std::string GetApplicationVersion();
    static std::string GetAccountID();

    static const std::optional<WsdkConfig>& WsdkInfo();
    static const std::optional<std::string>& WsdkInfoJson();
    static const std::optional<RoleInfo>& StoredRoleInfo();
    static const std::optional<std::string>& RoleInfoJson();
    // The stored login-centre configuration written as JSON; "null" when none.
    static std::string LoginCenterConfig();
    static std::shared_ptr<const RspFullCfg> StoredRspFullCfg();
    static void SetRspFullCfg(std::shared_ptr<const RspFullCfg> cfg);
    static bool Initialized();

    // What Init's last step starts: NetworkProbeTask::StartTask unless replaced (tests, so that no name
    // server outside is asked); empty puts it back.
    static void SetProbeStarter(std::function<void()> starter);

    // Forgets every static value, as in a new process (tests).
    static void Reset();
};

}  // namespace QV::NativeCore
