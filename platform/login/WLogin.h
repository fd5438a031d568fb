#pragma once
// The login component. Its static half is the login-centre configuration: the packaged URL templates
// ("qvw_urls.json") get a domain filled in; the login centre's full configuration moves the domain and
// overlays the service addresses; the combination is handed to the SDK facade. The one instance lives on the
// node "WLogin", kept across scene loads, and holds the login's base address and account id; the static
// operations reach it. Main thread; requests resume in the frame loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Task.h"
#include "platform/common/PersistentComponent.h"
#include "platform/login/LoginCenterRecords.h"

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

  private:
    std::optional<std::string> loginBaseUrl_;  // none: the default until the first combination
    int64_t accountId_ = 0;
};

}  // namespace QV::NativeCore
