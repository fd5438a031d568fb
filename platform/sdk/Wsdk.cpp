/*
 * Drives the native SDK's start and then serves as the game's way to reach it. Init fills in and
 * checks the caller's record, sets up the callback node and event bus, and sends the record to
 * native; the reply comes back through the "init" service row to OnNativeInit, which starts
 * logging and DNS and passes the result on as InitCallback. Role events, login-centre results and
 * version queries read the same SdkState, mostly through StartRecord, which stands in before Init.
 * The methods ending in ForLua take or give JSON text where their counterparts use records.
 * VerifyEnv must have run before native is asked anything, so CallService, CallFunction and
 * Subscribe call it themselves.
 */
#include "platform/sdk/Wsdk.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/web/WebRequest.h"
#include "frame/events/EventDispatcher.h"
#include "frame/events/EventRegisterManager.h"
#include "frame/events/ServiceTable.h"
#include "frame/foundation/StageworkException.h"
#include "frame/log/QVLog.h"
#include "frame/root/Stagework.h"
#include "net/dns/DnsManager.h"
#include "net/log/WLogClient.h"
#include "net/probe/NetworkProbeTask.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/bridge/EventServiceCallback.h"
#include "platform/common/JsonFields.h"
#include "platform/common/ReportRedactor.h"
#include "platform/common/StreamingFile.h"
#include "platform/device/DeviceUtility.h"
#include "platform/device/QVGameActivityUtil.h"
#include "platform/device/QVGameFileUtils.h"
#include "platform/login/WLogin.h"
#include "platform/pay/PayService.h"

namespace QV::NativeCore {

namespace {

using QVFramework::StageworkException;
using WNet::Utility::WNetUtility;

// Everything Reset forgets. The stored records and their JSON texts are separate copies: writing
// one does not refresh the other.
struct SdkState {
    std::optional<WsdkConfig> wsdkInfo;
    std::optional<std::string> wsdkInfoJson;
    std::optional<RoleInfo> roleInfo;
    std::optional<std::string> roleInfoJson;
    std::optional<std::string> loginCenterConfig;  // the combined JSON text last stored (an object)
    std::shared_ptr<const RspFullCfg> rspFullCfg;
    std::shared_ptr<const Wsdk::RspVsn> vsnData;
    std::optional<ApplicationData> applicationData;
    // True from the moment Init begins, not from native's reply.
    bool initialized = false;
    // skip
    bool sdkEnvInit = false;
};

// Created on first use and never destroyed, so neither static construction order nor process exit
// can leave a caller with a dead object. It sits outside SdkState, so Reset keeps a replaced
// starter.
std::function<void()>& ProbeStarter() {
    static auto* starter = new std::function<void()>();
    return *starter;
}

// Never destroyed, for the same reason as ProbeStarter. Reset assigns into this object, so a
// SdkState reference held across a co_await, as in Init, stays valid.
SdkState& State() {
    static auto* state = new SdkState();
    return *state;
}

std::string Guide() {
    return PlatformSettings::Current().guideUrl;
}

// Readers of the start record before Init: an empty Production record, so no Sandbox check fires.
const WsdkConfig& StartRecord() {
    // The reference points into the live state: an assignment to wsdkInfo shows through it, and
    // Reset leaves it dangling. Copy the record, as UpdateInitData does, if it must outlast such a
    // change.
    if (State().wsdkInfo) return *State().wsdkInfo;
    QVFramework::QVLog::Warning("Wsdk is not initialized");
    static const WsdkConfig* empty = [] {
        auto* config = new WsdkConfig();
        config->environment = WsdkEnvironment::Production;
        return config;
    }();
    return *empty;
}

// Blocking form for the synchronous getters. The file is read once; if the read throws,
// applicationData stays empty and the next call tries again.
void LoadApplicationData() {
    if (State().applicationData) return;
    const std::string path = engine::Application::StreamingAssetsPath() + "/" + Wsdk::ApplicationDataFileName;
    ApplicationData data;
    data.FromJson(detail::ReadStreamingTextNow(path));
    State().applicationData = std::move(data);
}

// Gives true when the data is there or not needed. It is not needed when the engine already knows
// its identifier; should the version alone be missing, GetApplicationVersion still reads the file
// through the blocking form.
engine::Task<bool> LoadApplicationDataAsync() {
    if (State().applicationData || !engine::Application::Identifier().empty()) co_return true;
    std::string path = engine::Application::StreamingAssetsPath() + "/" + Wsdk::ApplicationDataFileName;
    // Forward slashes throughout: a path such as C:\game\data is requested as C:/game/data.
    for (char& c : path)
        if (c == '\\') c = '/';
    const std::string text = co_await detail::ReadStreamingText(path);
    // Empty text counts as a failed read and gives false, which ends Init quietly; text that does
    // not parse throws instead and fails the task.
    if (text.empty()) {
        QVFramework::QVLog::Error(std::string("读取") + Wsdk::ApplicationDataFileName +
                                  "文件失败，请检查此路径：" + path);
        co_return false;
    }
    ApplicationData data;
    std::string error;
    if (!data.FromJson(text, &error))
        throw StageworkException("Can not convert to object with exception '" + error + "'.");
    State().applicationData = std::move(data);
    co_return true;
}

// Completes the record as well as checking it, so Init must run it before storing and serialising
// the final copy. The vsn default applies in every environment; the three required fields are
// checked in Sandbox only, so a Production record without gameCode passes.
void ValidateBuilder(WsdkConfig& config) {
    const bool checking = config.environment == WsdkEnvironment::Sandbox;
    if (!config.vsn || config.vsn->empty()) {
        config.vsn = Wsdk::GetApplicationVersion();
        if (checking) engine::Log::Info("Wsdk初始化参数未设置vsn,默认使用Application.version请求vsn数据");
    }
    if (!checking) return;
    const std::pair<const char*, const std::optional<std::string>*> required[] = {
        {"gameCode", &config.gameCode}, {"gameName", &config.gameName}, {"language", &config.language}};
    // The first test is for an unset optional, the second for an empty string; both count as
    // missing. The first missing field in list order throws, so a record lacking gameName and
    // language names only gameName.
    for (const auto& [name, value] : required)
        if (!*value || (*value)->empty())
            throw StageworkException(std::string("Wsdk初始化参数未设置") + name +
                                     ",无法完成初始化；参考文档:" + Guide());
}

void ValidateRoleInfo(const RoleInfo& info) {
    // The messages use the outside names: "RoleId" is userId and "ServerId" is sid.
    const std::pair<const char*, const std::string*> required[] = {
        {"AccountId", &info.accountId}, {"RoleId", &info.userId}, {"ServerId", &info.sid}};
    for (const auto& [name, value] : required)
        if (value->empty())
            throw StageworkException(std::string("Wsdk角色信息未设置") + name +
                                     ",将影响Wsdk中其他模块运行；参考文档:" + Guide());
}

// These three fields are what RoleLevelUp hands to the log client. Its callers run this check in
// every environment, unlike ValidateRoleInfo.
void ValidateWLogRoleInfo(const RoleInfo& info) {
    const std::pair<const char*, const std::string*> required[] = {
        {"level", &info.level}, {"vip", &info.vip}, {"sessionId", &info.sessionId}};
    for (const auto& [name, value] : required)
        if (value->empty())
            throw StageworkException(std::string("Wsdk角色信息未设置") + name + ",将影响WLog日志上报");
}

RoleInfo ReadRole(const std::string& json) {
    RoleInfo info;
    std::string error;
    if (!info.FromJson(json, &error))
        throw StageworkException("Can not convert to object with exception '" + error + "'.");
    return info;
}

// Takes both forms of the role so that native gets the caller's own text: a script's JSON goes
// through unchanged, with fields RoleInfo does not read.
void EnterGame(const RoleInfo& info, const std::string& json) {
    State().roleInfo = info;
    State().roleInfoJson = json;
    WPay::WPayPlayerInit(info);
    Log::UserInfo user;
    user.account = info.accountId;
    user.bundle_id = Wsdk::GetWsdkId();
    user.platform = std::to_string(engine::Application::Platform());
    user.server_id = info.sid;
    user.user_id = info.userId;
    user.user_name = info.userName;
    user.session_id = info.sessionId;
    user.lv = info.level;
    user.vip = info.vip;
    // Set before the report at the end, so that the log client already holds this role when
    // "RoleEnterGame" is reported.
    Log::WLogClient::Current().SetUserInfo(std::move(user));
    EventServiceCall::NativeEnterGame(json);
    Log::WLogClient::ReportInfo(Wsdk::LogTag, "RoleEnterGame", "");
}

std::shared_ptr<Wsdk::RspVsn> FailedVsn(std::string message) {
    auto record = std::make_shared<Wsdk::RspVsn>();
    record->isSuccess = false;
    record->errorMsg = std::move(message);
    return record;
}

// Bridges a task to a callback. The task is awaited even without a callback, so the request still
// runs to its end.
template <typename T>
void Deliver(engine::Task<T> task, std::function<void(const T&)> response) {
    // The lambda captures nothing and takes the task and callback as parameters, because
    // parameters are moved into the coroutine frame. Captures would live in the temporary lambda,
    // which is gone after this statement while the coroutine may still be suspended.
    static_cast<void>(
        [](engine::Task<T> running, std::function<void(const T&)> callback) -> engine::Task<void> {
            // Outside the try: a failure of the task itself is not logged here and never reaches
            // the callback; it stays with the outer task. Only what the callback throws is caught
            // below.
            T result = co_await running;
            if (!callback) co_return;
            try {
                callback(result);
            } catch (const std::exception& e) {
                engine::Log::Error(e.what());
            }
        }(std::move(task), std::move(response)));
}

// Built during static initialisation, before any Init. It ties native's "OnNativeInit" reply to
// the handler; VerifyEnv puts the rows on the bus.
const QVFramework::ServiceRegistrar kWsdkServices(
    {"QV.NativeCore.Wsdk",
     {{QVFramework::ServiceKind::Callback, "init", {"OnNativeInit", &Wsdk::OnNativeInit}}}});

}  // namespace

// GetWsdkId asks native, so this hook also runs VerifyEnv and needs a current World.
void Wsdk::UpdateWLogBundleId() {
    Log::WLogClient::UpdateBundleId(GetWsdkId());
}

// True means the start record was sent to native, not that native accepted it; that outcome
// arrives later in OnNativeInit. The config is taken by value so that it lives in the coroutine
// frame across the awaits.
engine::Task<bool> Wsdk::Init(WsdkConfig config) {
    SdkState& state = State();
    if (state.initialized) {
        QVFramework::QVLog::Warning("Wsdk already initialized");
        co_return false;
    }
    // Replaces any sessionId the caller put in the record, so native and the log client share one
    // session.
    config.sessionId = Log::WLogClient::Current().ClientSessionID();
    Log::WLogClient::Current().SetInitInfoGameCd(config.gameCode.value_or(""));
    // Set before the first co_await, so that a second Init arriving while this one is suspended is
    // turned away.
    state.initialized = true;
    // First of two stores: it lets StartRecord serve the caller's record during the awaits below.
    // The second store adds the login centre address and the default vsn.
    state.wsdkInfo = config;
    if (!co_await LoadApplicationDataAsync()) co_return false;
    if (!co_await WLogin::InitUrlsIfNeeded()) co_return false;
    WLogin::InitEnv(config);
    // Must follow InitUrlsIfNeeded: without the templates GetLoginCenterUrl throws.
    config.loginCenterUrl = WLogin::GetLoginCenterUrl();
    ValidateBuilder(config);
    state.wsdkInfo = config;
    if (config.environment == WsdkEnvironment::Sandbox) {
        QVGameActivityUtil::ShowToast("Wsdk使用沙盒环境启动，初始化完成", 3);
        engine::Log::Info("Wsdk接入文档:" + Guide());
        engine::Log::Info("Wsdk登录中心配置文档:" + PlatformSettings::Current().loginConfigGuideUrl);
    }
    // The callback node and service rows must exist before native is called, or its reply would
    // find no receiver.
    VerifyEnv();
    state.wsdkInfoJson = config.ToJson();
    EventServiceCall::NativeCallInit(*state.wsdkInfoJson);
    WLogin::WloginInit(config);
    // The probe asks for the login centre address through the provider VerifyEnv has set, so it
    // starts last.
    if (ProbeStarter()) {
        ProbeStarter()();
    } else {
        NetworkProbe::NetworkProbeTask::StartTask();
    }
    co_return true;
}

// Unreadable JSON throws to the caller before Init is entered, so the one start is not used up and
// a corrected record can still be passed.
void Wsdk::InitForLua(const std::string& json) {
    WsdkConfig config;
    std::string error;
    if (!config.FromJson(json, &error))
        throw StageworkException("Can not convert to object with exception '" + error + "'.");
    static_cast<void>(Init(std::move(config)));  // the task reports its own unobserved failure
}

// Only the language can change. With "en" stored, "fr" gives the same record with "fr"; an empty
// language sends the record again unchanged.
void Wsdk::UpdateInitData(const WsdkUpdatedConfig& config) {
    SdkState& state = State();
    WsdkConfig record = StartRecord();
    if (!config.language.empty()) record.language = config.language;
    if (state.wsdkInfo) state.wsdkInfo = record;
    state.wsdkInfoJson = record.ToJson();
    EventServiceCall::NativeCallUpdateInitData(*state.wsdkInfoJson);
}

// Replaces the whole record rather than merging: a field absent from the JSON falls back to its
// default. Native is not told, and wsdkInfoJson keeps its text.
void Wsdk::UpdateWsdkInfo(const std::string& json) {
    WsdkConfig config;
    std::string error;
    if (!config.FromJson(json, &error))
        throw StageworkException("Can not convert to object with exception '" + error + "'.");
    State().wsdkInfo = std::move(config);
}

void Wsdk::OnNativeInit(const std::string& jsonArgs) {
    // Only 0 is success, so a reply from which ParseConfig sets no status is treated as a failure.
    int statusCode = -1;
    std::string message;
    EventNativeHelper::ParseConfig(jsonArgs, statusCode, message);
    Log::DeviceInfo device;
    DeviceUtility::SetWlogClientDeviceInfo(device);
    const WsdkConfig& record = StartRecord();
    // The log client and DNS are started before the status is looked at, because the failure
    // branch reports through the log client too. With a Stagework root its own log module is used,
    // otherwise the current client.
    Log::WLogClient* client = nullptr;
    if (QVFramework::Stagework* root = QVFramework::Stagework::Instance()) {
        client = root->GetModule<Log::WLogClient>();
    } else {
        client = &Log::WLogClient::Current();
    }
    // CallFunction is handed over so that the log client can query native without depending on
    // this class.
    client->Init(record.gameCode.value_or(""), GetWsdkId(), GetApplicationVersion(), record.channel,
                 record.environment == WsdkEnvironment::Sandbox, &device, &Wsdk::CallFunction);
    Dns::DnsManager::Instance().Init(record.area);
    const bool sandbox = record.environment == WsdkEnvironment::Sandbox;
    if (statusCode != 0) {
        Log::WLogClient::ReportInfo(Log::WLogClient::TagSdk, "OnNativeInit", "Init is failed->" + jsonArgs);
        QVFramework::QVLog::Error("Native init sdk failed with message " + message);
        if (sandbox) {
            engine::Log::Info("Current WLog session is " + Log::WLogClient::GetClientSessionID());
            QVGameActivityUtil::ShowToast("Wsdk初始化失败,失败日志" + jsonArgs, 3);
        }
        // Sent on failure as on success, with native's text unchanged, so a listener must read the
        // status from the arguments and not take the call itself as success.
        EventServiceCall::CallService(InitCallback, jsonArgs);
        return;
    }
    // The product query is started before InitCallback, so it is already under way when game code
    // reacts to the start.
    PayService::Instance().QueryProductDetails();
    if (sandbox) QVGameActivityUtil::ShowToast("Wsdk初始化成功", 3);
    EventServiceCall::CallService(InitCallback, jsonArgs);
    Log::WLogClient::ReportInfo(Log::WLogClient::TagSdk, "OnNativeInit", "Init is success->" + jsonArgs);
}

void Wsdk::VerifyEnv() {
    SdkState& state = State();
    if (state.sdkEnvInit) return;
    // Set before the work, so that a nested call made during the setup, for example by way of
    // GetWsdkId and CallFunction, returns at once instead of building the nodes twice.
    state.sdkEnvInit = true;
    engine::World& world = engine::World::Current();
    // The foundation refuses a second root: an earlier one is the callback node's parent.
    QVFramework::Stagework* root = world.FindFirst<QVFramework::Stagework>();
    if (root == nullptr) root = engine::Node::Create("Stagework")->AddComponent<QVFramework::Stagework>();
    // An existing callback node is reused; after Reset, this and the root lookup let the setup run
    // again without making second nodes.
    EventServiceCallback* callback = world.FindFirst<EventServiceCallback>();
    if (callback == nullptr)
        callback = engine::Node::Create(EventServiceCall::EventServiceCallbackName)
                       ->AddComponent<EventServiceCallback>();
    QVFramework::EventRegisterManager::Instance().Initialize();
    callback->GetNode()->SetParent(root->GetNode());
    // The bridge's "Agreement_open" and the probe read the login centre's address from the templates.
    EventNativeHelper::SetLoginCenter(
        {[] { static_cast<void>(WLogin::InitUrlsIfNeeded()); }, &Wsdk::LoginCenterUrlOrEmpty});
    NetworkProbe::NetworkProbeTask::SetLoginCenterUrlProvider(&Wsdk::LoginCenterUrlOrEmpty);
}

std::string Wsdk::LoginCenterUrlOrEmpty() {
    try {
        return WLogin::GetLoginCenterUrl();
    } catch (const std::exception&) {
        return {};  // no templates yet
    }
}

// A service registered in the program takes precedence: native is called only for actions without
// one.
void Wsdk::CallService(const std::string& action, const std::string& args) {
    VerifyEnv();
    if (EventServiceCall::ContainsService(action)) {
        EventServiceCall::CallService(action, args);
        return;
    }
    EventServiceCall::NativeCallFuncWithCallback(action, args);
    // The arguments may carry tokens: only the action is logged.
    engine::Log::Info("CallService with NativeCallFuncWithCallback args eventName is->" + action);
}

// AppVersion is answered here without asking native; every other action goes across the bridge. An
// empty optional is a possible answer, which GetWsdkId handles by falling back.
std::optional<std::string> Wsdk::CallFunction(std::string_view action, std::string_view args) {
    VerifyEnv();
    if (action == Utility::AppVersion) return GetApplicationVersion();
    return EventServiceCall::NativeCallWithReturn(std::string(action), std::string(args));
}

// Runs VerifyEnv first, so the bus is set up before the observer is registered on it.
void Wsdk::Subscribe(const std::string& name,
                     const QVFramework::StageworkAction<const std::string&>& observer) {
    VerifyEnv();
    EventServiceCall::RegisterEvent<std::string>(name, observer);
}

void Wsdk::Unsubscribe(const std::string& name,
                       const QVFramework::StageworkAction<const std::string&>& observer) {
    EventServiceCall::UnRegisterEvent<std::string>(name, observer);
}

// Disposes the event bus only; the stored records stay until Reset.
void Wsdk::Release() {
    QVFramework::EventRegisterManager::Instance().Dispose();
}

// Checks and forwards the role but does not store it; StoredRoleInfo changes only when a role
// enters the game.
void Wsdk::RoleCreated(const RoleInfo& info) {
    if (StartRecord().environment == WsdkEnvironment::Sandbox) ValidateRoleInfo(info);
    EventServiceCall::NativeCreateRole(info.ToJson());
    Log::WLogClient::ReportInfo(LogTag, "RoleCreated", "");
}

void Wsdk::RoleCreatedForLua(const std::string& json) {
    // The text is parsed only for the Sandbox check. In Production it goes to native unread, so
    // malformed JSON throws in Sandbox alone.
    if (StartRecord().environment == WsdkEnvironment::Sandbox) ValidateRoleInfo(ReadRole(json));
    EventServiceCall::NativeCreateRole(json);
    Log::WLogClient::ReportInfo(LogTag, "RoleCreated", "");
}

void Wsdk::RoleEnterGame(const RoleInfo& info) {
    // Called for its warning only: entering before Init is logged but not stopped.
    StartRecord();
    EnterGame(info, info.ToJson());
}

// Unlike RoleCreatedForLua, this parses the text in every environment, because the stored role,
// pay and log client need the fields.
void Wsdk::RoleEnterGameForLua(const std::string& json) {
    StartRecord();
    EnterGame(ReadRole(json), json);
}

void Wsdk::RoleLevelUp(const RoleInfo& info) {
    StartRecord();
    // Checked before anything is passed on, so a role without level, vip or sessionId throws and
    // neither the log client nor native sees it. The stored role is not updated here.
    ValidateWLogRoleInfo(info);
    Log::WLogClient::Current().UpdateUserInfo(info.level, info.vip, info.sessionId);
    EventServiceCall::NativeLevelUp(info.ToJson());
}

void Wsdk::RoleLevelUpForLua(const std::string& json) {
    StartRecord();
    const RoleInfo info = ReadRole(json);
    ValidateWLogRoleInfo(info);
    Log::WLogClient::Current().UpdateUserInfo(info.level, info.vip, info.sessionId);
    EventServiceCall::NativeLevelUp(json);
}

void Wsdk::Config::ValidateLoginCenter() {
    const WsdkConfig& record = StartRecord();
    if (record.environment == WsdkEnvironment::Sandbox && (!record.vsn || record.vsn->empty()))
        throw std::logic_error("需要先调用Wsdk初始化,无法正常请求LoginCenter配置数据；参考文档:" + Guide());
}

void Wsdk::Config::OnRequestLoginCenterCompleted(bool success, const std::string& json) {
    try {
        // On failure json holds the error text. Throwing here leaves the previously stored
        // configuration in place and shares the report below.
        if (!success) throw std::runtime_error(json);
        rapidjson::Document doc;
        doc.Parse(json.data(), json.size());
        // Cleared first and set again only for a JSON object, which keeps the rule that a stored
        // configuration parses as an object. RequestVsn relies on it when it looks up a member
        // without a check.
        State().loginCenterConfig.reset();
        std::optional<std::string> wpay;
        if (!doc.HasParseError() && doc.IsObject()) {
            State().loginCenterConfig = json;
            if (auto it = doc.FindMember(WpayAddr); it != doc.MemberEnd() && it->value.IsString())
                wpay = it->value.GetString();
        }
        // Without a string "wpay_addr" an empty optional is passed, so an address from an earlier
        // configuration is not sent again.
        PayService::Instance().SetPayServerUrl(wpay);
        EventServiceCall::NativeSetConfigUrl(json);
    } catch (const std::exception& e) {
        Log::WLogClient::ReportError("login_configure_fail", "",
                                     ReportRedactor::Redact(success ? e.what() : json));
    }
}

void Wsdk::Config::OnRequestVsnCompleted(const std::shared_ptr<RspVsn>& record) {
    // A failed or missing answer is reported and the last good version record is kept.
    if (!record || !record->isSuccess) {
        Log::WLogClient::ReportError("update_configure_fail", "", record ? record->errorMsg : "");
        return;
    }
    State().vsnData = record;
}

// The Sandbox check throws straight to the caller; response is not called in that case.
void Wsdk::RequestLoginCenter(std::function<void(bool, const std::string&)> response, int32_t retryCount,
                              int32_t timeout) {
    Config::ValidateLoginCenter();
    WLogin::RequestDomain(GetWsdkId(), StartRecord().vsn, std::move(response), retryCount, timeout);
}

engine::Task<std::shared_ptr<const RspFullCfg>> Wsdk::GetLoginCenterFullConfig(int32_t serverId) {
    co_return co_await WLogin::GetFullLoginCenterConfig(serverId, StartRecord().vsn);
}

void Wsdk::GetLoginCenterFullConfigCallback(int32_t serverId,
                                            std::function<void(std::shared_ptr<const RspFullCfg>)> response) {
    // The wrapping lambda is never an empty function, so Deliver's own test always passes and a
    // missing response has to be tested inside.
    Deliver<std::shared_ptr<const RspFullCfg>>(
        GetLoginCenterFullConfig(serverId),
        [response = std::move(response)](const std::shared_ptr<const RspFullCfg>& cfg) {
            if (response) response(cfg);
        });
}

engine::Task<RspServers> Wsdk::GetServerList() {
    co_return co_await WLogin::GetServerList();
}

void Wsdk::GetServerListCallback(std::function<void(const RspServers&)> response) {
    Deliver<RspServers>(GetServerList(), std::move(response));
}

engine::Task<RspNotice> Wsdk::GetNotice(int32_t language, std::optional<std::string> md5) {
    co_return co_await WLogin::GetNotice(language, std::move(md5));
}

void Wsdk::GetNoticeCallback(int32_t language, std::optional<std::string> md5,
                             std::function<void(const RspNotice&)> response) {
    Deliver<RspNotice>(GetNotice(language, std::move(md5)), std::move(response));
}

Wsdk::RspVsn Wsdk::GetVsnConfig(const RspFullCfg* cfg) {
    // The borrowed pointer is used only within this call, while the stored shared_ptr keeps the
    // configuration alive.
    if (cfg == nullptr) cfg = State().rspFullCfg.get();
    RspVsn record;
    if (cfg == nullptr) {
        record.errorMsg = "no login centre full configuration stored";
        return record;
    }
    // Only errno_ 0 is success, but the other fields are copied either way, so read isSuccess
    // before using them.
    record.isSuccess = cfg->errno_ == 0;
    record.errorMsg = cfg->errmsg.value_or("");
    record.cdnUrl = cfg->cdnUrl.value_or(std::vector<std::string>{});
    if (cfg->vsn) {
        record.vsn = cfg->vsn->vsn;
        record.md5 = cfg->vsn->md5;
    }
    record.storeUrl = cfg->storeUrl;
    record.disableApkDownload = cfg->disableApkDownload;
    record.speedCheckFile = cfg->speedCheckFile;
    return record;
}

// Needs a stored login-centre configuration with "wgate_addr" as host:port. Problems found before
// sending reach the callback before this method returns, as a failed record; the answer to a sent
// request comes through the lambda.
void Wsdk::RequestVsn(int32_t serverId, VsnCallback callback, int32_t retryCount, float timeout) {
    try {
        auto request = std::make_shared<WNetUtility::ReqVsn>();
        request->sid = serverId;
        request->appName = GetWsdkId();
        request->vsn = StartRecord().vsn;
        std::string value;
        if (const auto& config = State().loginCenterConfig) {
            rapidjson::Document doc;
            doc.Parse(config->data(), config->size());
            // A JSON null counts as absent and ends in the "no valid wgate address" record; a
            // number or object throws and is also reported.
            if (auto it = doc.FindMember(Config::WgateAddr); it != doc.MemberEnd() && !it->value.IsNull()) {
                if (!it->value.IsString()) throw std::bad_cast();
                value = it->value.GetString();
            }
        }
        if (value.empty()) {
            if (callback)
                callback(FailedVsn("request login center config first,no valid wgate address " + value));
            return;
        }
        // Splits at every colon so that the count can be checked: "gate:8080" gives "gate" and
        // "8080", while "gate" gives one part and "gate:80:1" three, and both are refused.
        std::vector<std::string> parts;
        size_t at = 0;
        while (true) {
            const size_t colon = value.find(':', at);
            parts.push_back(value.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
            if (colon == std::string::npos) break;
            at = colon + 1;
        }
        if (parts.size() != 2) {
            if (callback)
                callback(FailedVsn("Not a valid wgate address " + value + ",contact with kbr server"));
            return;
        }
        int32_t port = 0;
        const auto [end, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), port);
        // The whole part must be digits: for "80a" from_chars stops at the "a", short of the end,
        // and the exception goes to the catch below.
        if (ec != std::errc() || end != parts[1].data() + parts[1].size() || parts[1].empty())
            throw std::invalid_argument("Input string was not in a correct format.");
        // The callback is copied into the lambda, not moved, because the catch below still needs
        // it if sending throws.
        WNetUtility::RequestVsnInternal(
            parts[0], port, std::move(request),
            [callback](std::shared_ptr<RspVsn> record) {
                // Stored before the callback runs. Both hold the same object, so a callback that
                // changes a successful record changes the stored one.
                Config::OnRequestVsnCompleted(record);
                if (callback) callback(std::move(record));
            },
            retryCount, timeout);
    } catch (const std::exception& e) {
        Log::WLogClient::ReportError("update_configure_fail", "", e.what());
        if (callback) callback(FailedVsn(e.what()));
    }
}

void Wsdk::RequestVsnForLua(int32_t serverId, std::function<void(const std::string&)> callback,
                            int32_t retryCount, float timeout) {
    RequestVsn(
        serverId,
        [callback = std::move(callback)](std::shared_ptr<RspVsn> record) {
            if (callback) callback(VsnToJson(*record));
        },
        retryCount, timeout);
}

std::string Wsdk::VsnToJson(const RspVsn& record) {
    rapidjson::StringBuffer buffer;
    detail::JsonWriter w(buffer);
    w.StartObject();
    detail::Field(w, "isSuccess", record.isSuccess);
    detail::Field(w, "errorMsg", record.errorMsg);
    detail::Field(w, "vsn", record.vsn);
    detail::Field(w, "cdnUrl", record.cdnUrl);
    detail::Field(w, "md5", record.md5);
    detail::Field(w, "storeUrl", record.storeUrl);
    detail::Field(w, "disableApkDownload", record.disableApkDownload);
    detail::Field(w, "speedCheckFile", record.speedCheckFile);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The url is taken by value so that the coroutine owns it, whatever the caller does with its
// string.
engine::Task<std::optional<std::string>> Wsdk::GetUrlEtagWrap(std::string url) {
    engine::WebRequest request = engine::WebRequest::Head(std::move(url));
    request.SetRequestHeader("If-None-Match", "");
    request.Send();
    co_await request;
    if (request.Result() != engine::WebResult::Success) throw std::runtime_error(request.Error());
    if (request.ResponseCode() != 200) co_return std::string();
    const std::string* tag = request.ResponseHeader("etag");
    co_return tag != nullptr ? std::optional<std::string>(*tag) : std::nullopt;
}

// Asks native on each call, then falls back to the application identifier when the answer is
// missing or empty. Going through CallFunction, it also runs VerifyEnv.
std::string Wsdk::GetWsdkId() {
    std::optional<std::string> id = CallFunction(Utility::GetWsdkId, "");
    return id && !id->empty() ? *id : GetApplicationIdentifier();
}

std::string Wsdk::GetApplicationIdentifier() {
    std::string id = engine::Application::Identifier();
    if (!id.empty()) return id;
    // A failed read gives "" instead of an exception. Past the try applicationData holds a value,
    // so the access below needs no test.
    try {
        LoadApplicationData();
    } catch (const std::exception&) {
        return {};
    }
    return State().applicationData->identifier.value_or("");
}

std::string Wsdk::GetApplicationVersion() {
    std::string version = engine::Application::Version();
    if (!version.empty()) return version;
    try {
        LoadApplicationData();
    } catch (const std::exception&) {
        return {};
    }
    return State().applicationData->version.value_or("");
}

// Comes from the saved Prefs, not from the stored role, and is "" when nothing was saved.
std::string Wsdk::GetAccountID() {
    return engine::Prefs::GetString("AccountID", "");
}

// A reference into the live state: it is empty before Init and follows later changes.
const std::optional<WsdkConfig>& Wsdk::WsdkInfo() {
    return State().wsdkInfo;
}
const std::optional<std::string>& Wsdk::WsdkInfoJson() {
    return State().wsdkInfoJson;
}
const std::optional<RoleInfo>& Wsdk::StoredRoleInfo() {
    return State().roleInfo;
}
const std::optional<std::string>& Wsdk::RoleInfoJson() {
    return State().roleInfoJson;
}
std::string Wsdk::LoginCenterConfig() {
    return State().loginCenterConfig.value_or("null");
}
std::shared_ptr<const RspFullCfg> Wsdk::StoredRspFullCfg() {
    return State().rspFullCfg;
}
// A null pointer clears the configuration, after which GetVsnConfig without an argument gives a
// failed record.
void Wsdk::SetRspFullCfg(std::shared_ptr<const RspFullCfg> cfg) {
    State().rspFullCfg = std::move(cfg);
}
bool Wsdk::Initialized() {
    return State().initialized;
}
// Has to be set before Init reaches its last step to have an effect.
void Wsdk::SetProbeStarter(std::function<void()> starter) {
    ProbeStarter() = std::move(starter);
}

// Clears sdkEnvInit too, so the next VerifyEnv runs its setup again. The nodes, the event bus and
// the probe starter are not touched.
void Wsdk::Reset() {
    State() = SdkState();
}

}  // namespace QV::NativeCore
