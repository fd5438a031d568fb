/*
 * Handles the client's requests to the login centre: loads URL templates from a packaged JSON
 * file, fills in the domain, posts for the full configuration, the server list and the notice, and
 * merges templates with the stored configuration into one JSON text. Templates, domain and the
 * waiting callback are process-wide state; the full configuration is kept by Wsdk. Templates must
 * be loaded or set before a request, and a full configuration must be stored before the server
 * list or the notice is asked for. Request failures come back as records with a negative errno.
 */
#include "platform/login/WLogin.h"

#include <array>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "frame/log/QVLog.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/common/JsonFields.h"
#include "platform/common/ReportRedactor.h"
#include "platform/common/StreamingFile.h"
#include "platform/device/QVGameFileUtils.h"
#include "platform/sdk/Wsdk.h"

namespace QV::NativeCore {

namespace {

constexpr int kPostTimeoutSeconds = 10;

// templates is a sequence of pairs, not a map: its order becomes the key order of the combined
// JSON, and of two equal keys Find sees the first.
struct LoginState {
    WLogin::Templates templates;
    std::optional<std::string> domain;
    WLogin::ConfigCallback pending;
    WLogin::Templates gameInfo;
};

// Made on first use and never deleted, so it stays usable while other statics are destroyed. Reset
// assigns new contents to the same object.
LoginState& State() {
    static auto* state = new LoginState();
    return *state;
}

// The pointer leads into the map itself and holds only until that map is changed.
const std::string* Find(const WLogin::Templates& map, std::string_view key) {
    for (const auto& [k, v] : map)
        if (k == key) return &v;
    return nullptr;
}

// Composite formatting of one argument: "{0}" becomes the domain, none filling in as empty text.
void FillInto(std::string& out, const std::string& pattern, const std::optional<std::string>& domain) {
    // Clearing rather than making a new string lets CombinedConfig reuse one buffer for all its
    // templates.
    out.clear();
    size_t at = 0;
    while (true) {
        const size_t next = pattern.find("{0}", at);
        // With the domain "x", "a{0}b" becomes "axb"; without a domain it becomes "ab". The last
        // round finds no marker and appends the rest.
        out.append(pattern, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos) break;
        if (domain) out += *domain;
        // Skips the three characters of the marker. The search runs over the pattern only, so a
        // "{0}" inside the domain is not expanded again.
        at = next + 3;
    }
}

std::string Fill(const std::string& pattern, const std::optional<std::string>& domain) {
    std::string out;
    FillInto(out, pattern, domain);
    return out;
}

void Finish(bool success, const std::string& json) {
    Wsdk::Config::OnRequestLoginCenterCompleted(success, json);
    // The slot is emptied before the call, so a callback runs once, and one that calls
    // RequestDomain again does not have its new callback wiped out afterwards.
    if (auto callback = std::exchange(State().pending, nullptr)) callback(success, json);
}

// One POST's outcome: the body, or the failure text and its report name.
struct PostOutcome {
    bool ok = false;
    std::string body;
    long code = 0;
    bool network = false;  // no response (or refused before sending)
    std::string error;
};

// The strings are taken by value because the coroutine outlives the call that started it. A failed
// request is described in the outcome instead of being thrown.
engine::Task<PostOutcome> CreatePost(std::string url, std::string json) {
    PostOutcome outcome;
    // A refused address sends nothing: code stays 0 and network is set, so it is reported like a
    // missing response.
    if (!PlatformSettings::UrlAllowed(url)) {
        outcome.network = true;
        outcome.error = "plain http refused";
        co_return outcome;
    }
    engine::WebRequest request =
        engine::WebRequest::Post(std::move(url), std::move(json), "application/json;charset=utf-8");
    request.SetRequestHeader("Content-Type", "application/json;charset=utf-8");
    request.SetTimeoutSeconds(kPostTimeoutSeconds);
    request.Send();
    co_await request;
    outcome.code = request.ResponseCode();
    if (request.Result() == engine::WebResult::Success) {
        outcome.ok = true;
        outcome.body = request.Body();
    } else {
        // Failures of another kind leave network false, which the configuration request reports as
        // "other" instead of "timeout".
        outcome.network = request.Result() == engine::WebResult::ConnectionError;
        outcome.error = request.Error();
    }
    co_return outcome;
}

// Code 404 with the error "Not Found" for "/get_notice" gives "code:404,error:Not
// Found,message:request /get_notice failed" and a line break.
std::string FailureText(const PostOutcome& outcome, std::string_view path) {
    return "code:" + std::to_string(outcome.code) + ",error:" + outcome.error + ",message:request " +
           std::string(path) + " failed" + "\n";
}

// Every value is written as JSON text, so a response code appears as "404" in quotes.
std::string JsonText(std::initializer_list<std::pair<const char*, std::string>> fields) {
    rapidjson::StringBuffer buffer;
    detail::JsonWriter w(buffer);
    w.StartObject();
    for (const auto& [key, value] : fields) detail::Field(w, key, value);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Both callers test for a stored configuration first; the 0 only covers its absence.
int32_t ClusterTypeOfStored() {
    auto cfg = Wsdk::StoredRspFullCfg();
    return cfg ? cfg->cluster_type : 0;
}

// The body as the login centre's full configuration: the domain and cluster type always, the record when it
// reads as one.
void OnRequestDomainComplete(const std::string& body) {
    // An empty body is reported but not thrown, so GetFullLoginCenterConfig goes on to return
    // whatever configuration was stored before, possibly none.
    if (body.empty()) {
        Log::WLogClient::ReportError("login_configure_fail", "", "domain is empty");
        return;
    }
    rapidjson::Document doc;
    std::string error;
    std::optional<std::string> domain;
    // The value 1 stays when the key is missing, null, or neither an int nor text.
    int32_t clusterType = 1;
    // This exception and the one below end in the catch of GetFullLoginCenterConfig, which turns
    // them into a record with errno -1.
    if (!detail::ParseObject(body, doc, &error)) throw std::runtime_error(error);
    if (auto it = doc.FindMember("cluster_addr"); it != doc.MemberEnd() && it->value.IsString())
        domain = std::string(it->value.GetString(), it->value.GetStringLength());
    if (auto it = doc.FindMember("cluster_type"); it != doc.MemberEnd() && !it->value.IsNull()) {
        if (it->value.IsInt()) {
            clusterType = it->value.GetInt();
        } else if (it->value.IsString()) {
            const std::string text = it->value.GetString();
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), clusterType);
            // The whole text must be the number: "2" gives 2, while "2a", " 2" and empty text
            // throw. Nothing has been stored yet at this point.
            if (ec != std::errc() || end != text.data() + text.size())
                throw std::invalid_argument("Input string was not in a correct format.");
        }
    }
    auto cfg = std::make_shared<RspFullCfg>();
    // Stored before CombineUrls, which reads the stored record for its overlay. When FromJson
    // fails, the earlier record stays and is overlaid instead.
    if (cfg->FromJson(body)) Wsdk::SetRspFullCfg(std::move(cfg));
    WLogin::CombineUrls(domain, clusterType);
}

}  // namespace

engine::Task<bool> WLogin::InitUrlsIfNeeded() {
    // Templates given through SetLoginConfigDicTemp count as loaded too, and then the file is not
    // read.
    if (!State().templates.empty()) co_return true;
    const std::string guide = PlatformSettings::Current().loginConfigGuideUrl;
    try {
        const std::string path = engine::Application::StreamingAssetsPath() + "/" + UrlsFileName;
        const std::string text = co_await detail::ReadStreamingText(path);
        rapidjson::Document doc;
        std::string error;
        if (!detail::ParseObject(text, doc, &error)) throw std::runtime_error(error);
        // Collected in locals and moved into the state together at the end, so a file that fails
        // halfway leaves the earlier templates and domain untouched.
        Templates templates;
        std::optional<std::string> domain;
        for (const auto& member : doc.GetObject()) {
            if (!member.value.IsString()) throw std::runtime_error("a template is no text");
            std::string key(member.name.GetString(), member.name.GetStringLength());
            std::string value(member.value.GetString(), member.value.GetStringLength());
            // The domain is the value for "{0}", not a template, so it is kept apart and does not
            // appear as a key in the combined JSON.
            if (key == "domain") {
                domain = std::move(value);
            } else {
                templates.emplace_back(std::move(key), std::move(value));
            }
        }
        State().templates = std::move(templates);
        // A file without a "domain" key clears a domain set earlier.
        State().domain = std::move(domain);
        co_return true;
    } catch (const std::exception&) {
        engine::Log::Error("域名配置文件读取出错：请参考文档进行配置：" + guide + "，或者找中台");
        co_return false;
    }
}

void WLogin::InitEnv() {
    auto info = Wsdk::WsdkInfo();
    if (!info) return;
    // The work is done on a copy and handed back as JSON. If the "env" template is no number, the
    // exception leaves before UpdateWsdkInfo and the stored settings stay as they were.
    WsdkConfig config = *info;
    InitEnv(config);
    Wsdk::UpdateWsdkInfo(config.ToJson());
}

void WLogin::InitEnv(WsdkConfig& config) {
    const std::string* env = Find(State().templates, "env");
    if (env == nullptr || env->empty()) return;
    int16_t value = 0;
    const auto [end, ec] = std::from_chars(env->data(), env->data() + env->size(), value);
    // Rejects trailing characters and numbers beyond 16 bits: "1" passes, "1x" and "70000" throw.
    if (ec != std::errc() || end != env->data() + env->size())
        throw std::invalid_argument("Input string was not in a correct format.");
    // Other numbers, such as 4, leave the environment the config came with.
    if (value == 0 || value == 1) config.environment = WsdkEnvironment::Sandbox;
    if (value == 2 || value == 3) config.environment = WsdkEnvironment::Production;
}

std::string WLogin::GetLoginCenterUrl() {
    const std::string* pattern = Find(State().templates, "vsn_addr");
    // Reached when the templates are not loaded or lack the key. The requests in this class call
    // this inside their try blocks, so their callers get a failed record instead of the exception.
    if (pattern == nullptr)
        throw std::out_of_range("The given key 'vsn_addr' was not present in the dictionary.");
    return Fill(*pattern, State().domain);
}

void WLogin::RequestDomain(const std::string& /*bundleId*/, const std::optional<std::string>& /*vsn*/,
                           ConfigCallback response, int32_t /*retryCount*/, int32_t /*timeout*/) {
    // Nothing is sent: the answer is built from the templates and the stored configuration, and
    // the callback runs before this method returns. A callback still waiting from before is
    // replaced without being called.
    State().pending = std::move(response);
    CombineUrls(std::nullopt, 1);
}

std::string WLogin::CombinedConfig(int32_t clusterType) {
    const LoginState& state = State();
    // Holding this pointer keeps the record alive, as overlay below stores raw pointers to its
    // strings.
    const std::shared_ptr<const RspFullCfg> cfg = Wsdk::StoredRspFullCfg();
    // The overlay's non-empty addresses, by their place in the overlay order.
    std::array<const std::string*, RspFullCfg::kServiceAddressCount> overlay{};
    if (cfg) {
        for (size_t i = 0; i < overlay.size(); ++i) {
            // Absent and empty addresses both leave the slot null, so the template of that name is
            // used. shared_ptr has no member-pointer operator, hence the get().
            const std::optional<std::string>& value = cfg.get()->*RspFullCfg::kServiceAddresses[i].field;
            if (value && !value->empty()) overlay[i] = &*value;
        }
    }
    // Marks the addresses already written at a template's place, so that the last loop does not
    // write them a second time.
    std::array<bool, RspFullCfg::kServiceAddressCount> written{};
    rapidjson::StringBuffer buffer;
    detail::JsonWriter w(buffer);
    std::string filled;
    w.StartObject();
    bool typeWritten = false;
    for (const auto& [key, pattern] : state.templates) {
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        if (key == "cluster_type") {  // a template of that name gives way to the integer
            w.Int(clusterType);
            typeWritten = true;
            continue;
        }
        // Keys that are no service address give -1 and go on to be filled from their template.
        const int slot = RspFullCfg::ServiceAddressIndex(key);
        if (slot >= 0 && overlay[static_cast<size_t>(slot)] != nullptr) {
            // Taken as it stands: a "{0}" in a stored address is not replaced.
            detail::Put(w, *overlay[static_cast<size_t>(slot)]);  // a present key is overwritten in place
            written[static_cast<size_t>(slot)] = true;
            continue;
        }
        FillInto(filled, pattern, state.domain);
        detail::Put(w, filled);
    }
    // With the templates vsn_addr and wpay_addr, and wpay_addr and wchat_addr stored, the keys
    // come out as vsn_addr, wpay_addr, cluster_type, wchat_addr.
    if (!typeWritten) detail::Field(w, "cluster_type", clusterType);
    for (size_t i = 0; i < overlay.size(); ++i)  // missing keys are added, in the overlay's order
        if (overlay[i] != nullptr && !written[i])
            detail::Field(w, RspFullCfg::kServiceAddresses[i].key, *overlay[i]);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string WLogin::CombineUrls(const std::optional<std::string>& domain, int32_t clusterType) {
    LoginState& state = State();
    // Done first because the templates below are filled with it. A missing or empty domain keeps
    // the present one.
    if (domain && !domain->empty()) state.domain = domain;
    std::string json = CombinedConfig(clusterType);
    // Without this template the login base URL keeps its earlier value.
    if (const std::string* vsnAddr = Find(state.templates, "vsn_addr"))
        Instance().loginBaseUrl_ = Fill(*vsnAddr, state.domain);
    Finish(true, json);
    return json;
}

engine::Task<std::shared_ptr<const RspFullCfg>> WLogin::GetFullLoginCenterConfig(
    int32_t serverId, std::optional<std::string> vsn) {
    const std::string path = "/full_cfg";
    // Declared outside the try so the catch can report it; it is still empty when
    // GetLoginCenterUrl itself threw.
    std::string loginCenter;
    try {
        loginCenter = GetLoginCenterUrl();
        // The values are matched by position, so they must follow the declaration order of
        // ReqFullCfg.
        ReqFullCfg request{std::move(vsn), Wsdk::GetApplicationVersion(), serverId, Wsdk::GetWsdkId(), 0};
        const PostOutcome outcome = co_await CreatePost(loginCenter + path, request.ToJson());
        if (!outcome.ok) {
            const std::string text = FailureText(outcome, path);
            QVFramework::QVLog::Error(text);
            Log::WLogClient::ReportError("login_config_error", outcome.network ? "timeout" : "other",
                                         JsonText({{"path", path},
                                                   {"domain", loginCenter},
                                                   {"code", std::to_string(outcome.code)},
                                                   {"extra", ReportRedactor::Redact(outcome.error)}}));
            // The failed record goes to the caller only. Wsdk keeps the last good configuration,
            // which later requests go on using.
            auto failed = std::make_shared<RspFullCfg>();
            failed->errno_ = -1;
            failed->errmsg = text;
            co_return failed;
        }
        OnRequestDomainComplete(outcome.body);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        QVFramework::QVLog::Error(text);
        Log::WLogClient::ReportError(
            "login_config_error", "data error",
            JsonText({{"path", path}, {"domain", loginCenter}, {"code", "200"}, {"extra", text}}));
        auto failed = std::make_shared<RspFullCfg>();
        failed->errno_ = -1;
        failed->errmsg = text;
        co_return failed;
    }
    // Returns what is stored now, not necessarily this reply: a body that did not read as a record
    // yields the earlier one, or null when there is none. Callers must test for null.
    co_return Wsdk::StoredRspFullCfg();
}

namespace {

// The two requests that need a full configuration first; failures become errno -1 and a report.
template <typename Rsp>
engine::Task<Rsp> PostForRecord(std::string path, std::string json, const char* reportType,
                                const char* reportPrefix) {
    Rsp rsp;
    std::string text;
    try {
        const PostOutcome outcome = co_await CreatePost(WLogin::GetLoginCenterUrl() + path, std::move(json));
        if (outcome.ok) {
            std::string error;
            // A reply that carries its own non-zero errno still counts as read and is returned
            // without a report. Only text that cannot be read goes on to the failure path.
            if (rsp.FromJson(outcome.body, &error)) co_return rsp;
            text = error;
        } else {
            text = FailureText(outcome, path);
        }
    } catch (const std::exception& e) {
        text = e.what();
    }
    QVFramework::QVLog::Error(text);
    // The report gets the redacted text, while errmsg hands the full one to the caller.
    Log::WLogClient::ReportError(reportType, "", reportPrefix + ReportRedactor::Redact(text));
    Rsp failed;
    failed.errno_ = -1;
    failed.errmsg = text;
    co_return failed;
}

template <typename Rsp>
Rsp NeedFullConfig() {
    Rsp rsp;
    // The same number as a failed request; only errmsg tells the two apart.
    rsp.errno_ = -1;
    rsp.errmsg = "Need full config first";
    return rsp;
}

}  // namespace

engine::Task<RspServers> WLogin::GetServerList() {
    const int64_t accountId = AccountId();
    // An account of 0 means nobody is logged in. This test comes first, so with neither login nor
    // configuration the answer is -100, not -1.
    if (accountId == 0) {
        RspServers rsp;
        rsp.errno_ = -100;
        rsp.errmsg = "Need login first";
        co_return rsp;
    }
    if (!Wsdk::StoredRspFullCfg()) co_return NeedFullConfig<RspServers>();
    ReqServers request{Wsdk::GetWsdkId(), accountId, ClusterTypeOfStored()};
    co_return co_await PostForRecord<RspServers>("/role_server_list", request.ToJson(), "server_list_fail",
                                                 "request server list error,");
}

engine::Task<RspNotice> WLogin::GetNotice(int32_t language, std::optional<std::string> md5) {
    // Unlike the server list, the notice needs no account.
    if (!Wsdk::StoredRspFullCfg()) co_return NeedFullConfig<RspNotice>();
    ReqNotice request{language, std::move(md5), Wsdk::GetWsdkId(), ClusterTypeOfStored()};
    co_return co_await PostForRecord<RspNotice>("/get_notice", request.ToJson(), "notice_fail",
                                                "request notice error,");
}

void WLogin::WloginInit(const WsdkConfig& config) {
    // Replaces the whole list, so values from an earlier call do not linger; missing optional
    // settings become empty text.
    State().gameInfo = {{"channel", config.channel},
                        {"language", config.language.value_or("")},
                        {"channel_tag", ""},
                        {"game_cd", config.gameCode.value_or("")}};
}

// A reference to the live list: a later WloginInit or Reset changes what the holder sees.
const WLogin::Templates& WLogin::GameInfo() {
    return State().gameInfo;
}
const WLogin::Templates& WLogin::LoginConfigDicTemp() {
    return State().templates;
}
void WLogin::SetLoginConfigDicTemp(Templates templates) {
    // The domain is left alone, so new templates are filled with the present one.
    State().templates = std::move(templates);
}
const std::optional<std::string>& WLogin::Domain() {
    return State().domain;
}
std::string WLogin::LoginBaseUrl() {
    // The URL from the last CombineUrls, or the platform's default until one was set.
    return Instance().loginBaseUrl_.value_or(PlatformSettings::Current().loginDefaultBaseUrl);
}
int64_t WLogin::AccountId() {
    return Instance().accountId_;
}
void WLogin::SetAccountId(int64_t accountId) {
    Instance().accountId_ = accountId;
}
void WLogin::Reset() {
    // A callback still waiting is dropped without being called.
    State() = LoginState();
    if (WLogin* live = Live()) {  // makes none: a test without a frame loop may reset
        // Stopped before the fields are cleared, so no routine goes on with values that were reset
        // under it.
        live->StopAllRoutines();
        live->loginBaseUrl_.reset();
        live->accountId_ = 0;
        live->listener_.reset();
        live->selectedLoginType_ = LoginType::None;
        live->context_ = WLoginContext::Invalid;
        live->lastBindType_ = LoginType::None;
        live->codeDeadline_ = UtcClock::TimePoint::min();
        live->pending_.reset();
    }
    // Shared by the class rather than held by the instance, so it is restored even when no
    // instance exists.
    codeCooldownSeconds_ = 60;
}

}  // namespace QV::NativeCore
