// The instance half of WLogin: the account login against the login server, the native provider logins,
// bind, SMS codes, logout and the saved login.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <charconv>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/Build.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"
#include "frame/events/ServiceTable.h"
#include "frame/util/PlayerPrefs.h"
#include "frame/util/QVUtility.h"
#include "net/log/LogRecords.h"
#include "net/log/WLogClient.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCall.h"
#include "platform/channel/WindowsChannelManager.h"
#include "platform/common/JsonFields.h"
#include "platform/common/JsonWebToken.h"
#include "platform/common/ReportRedactor.h"
#include "platform/device/DeviceUtility.h"
#include "platform/login/WLogin.h"
#include "platform/qqgames/QQGamesManager.h"
#include "platform/sdk/Wsdk.h"

namespace QV::NativeCore {

namespace {

constexpr const char* kTag = "Login";
constexpr const char* kJsonType = "application/json;charset=utf-8";
constexpr const char* kNotCleaned = "Last login type did not clean";
constexpr const char* kInvalidJson = "Server response data error: invalid json.";
constexpr const char* kReleaseRefusal = "Don't use this API in release mode";

using Document = rapidjson::Document;
using Value = rapidjson::Value;

// The text goes to the log client as it stands, so callers that log a request body or a native
// reply pass it through ReportRedactor first, as NativeLogin, VisitorLogin and
// OnNativeLoginComplete do.
void Info(const char* name, const std::string& text) {
    Log::WLogClient::ReportInfo(kTag, name, text);
}
void Warn(const char* name, const std::string& text) {
    Log::WLogClient::ReportWarning(kTag, name, text);
}
void Error(const char* name, const std::string& text) {
    Log::WLogClient::ReportError(kTag, name, text);
}

// The copy is taken with the buffer's length, so the result outlives the local buffer and does not
// depend on a terminating zero.
std::string Write(const Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string TextOf(const Value& value) {
    return std::string(value.GetString(), value.GetStringLength());
}

// A string member; none when missing or of another type.
std::optional<std::string> StringMember(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::nullopt;
    return TextOf(it->value);
}

// True for a member of whatever type, null included, where StringMember gives none for the wrong
// type. ThirdLogin relies on the difference: a qv_token that is present but no string is a failure
// there, not a reason to ask the login server.
bool Has(const Value& object, const char* key) {
    return object.FindMember(key) != object.MemberEnd();
}

// Replaces the member in place, or adds it at the end.
void SetMember(Document& doc, std::string_view key, Value value) {
    // The lookup key only refers to the caller's characters, as it is gone after the search. The
    // key added below is copied into the document's allocator, because the document outlives the
    // string_view it came from.
    auto it = doc.FindMember(Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    if (it != doc.MemberEnd()) {
        it->value = std::move(value);
        return;
    }
    doc.AddMember(Value(key.data(), static_cast<rapidjson::SizeType>(key.size()), doc.GetAllocator()),
                  std::move(value), doc.GetAllocator());
}

void SetString(Document& doc, std::string_view key, std::string_view text) {
    SetMember(doc, key,
              Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), doc.GetAllocator()));
}

// Pairs are appended in their order and not checked for duplicates. The finished object then goes
// through SetMember, so a member of the same name already in the document is replaced as a whole,
// not merged.
void SetObject(Document& doc, std::string_view key,
               const std::vector<std::pair<std::string, std::string>>& pairs) {
    Value object(rapidjson::kObjectType);
    for (const auto& [k, v] : pairs)
        object.AddMember(Value(k.data(), static_cast<rapidjson::SizeType>(k.size()), doc.GetAllocator()),
                         Value(v.data(), static_cast<rapidjson::SizeType>(v.size()), doc.GetAllocator()),
                         doc.GetAllocator());
    SetMember(doc, key, std::move(object));
}

using Section = std::vector<std::pair<std::string, std::string>>;

// "client": the device facts, the log session and its extend data, keys in the login server's order.
Section CreateClientInfo() {
    Log::WLogClient& log = Log::WLogClient::Current();
    const Log::InitInfo info = log.Records().Snapshot();
    // A fact the device cannot give is sent as empty text, so the section has the same keys in the
    // same order on each call.
    return {{"imei", DeviceUtility::GetIMEI().value_or("")},
            {"android_id", DeviceUtility::GetAndroidId().value_or("")},
            {"qvid", DeviceUtility::GetShuMeiVelvaneIDInternal().value_or("")},
            {"mac_address", DeviceUtility::GetMacAddress().value_or("")},
            {"device_model", DeviceUtility::GetDeviceModel().value_or("")},
            {"dvice_name", DeviceUtility::GetDeviceName().value_or("")},
            {"os_version", DeviceUtility::GetOS().value_or("")},
            {"network_type", std::to_string(DeviceUtility::GetNetworkType())},
            {"session_id", log.ClientSessionID()},
            {"hotupdate_version", info.SessionDeviceInfo.hotupdate_version.value_or("")},
            {"extend", log.GetExtendDataJson()}};
}

// "game": the advertising and device ids, the package and the start record's language, channel and game.
Section CreateGameInfo() {
    const std::optional<WsdkConfig>& config = Wsdk::WsdkInfo();
    return {
        {"adid", DeviceUtility::GetGoogleAdvertisingID().value_or("")},
        {"idfv", DeviceUtility::GetIDFV().value_or("")},
        {"appsflyer_id", DeviceUtility::GetAppflyerID().value_or("")},
        {"advertising_id", DeviceUtility::GetAppflyerADID().value_or("")},
        {"device_token", DeviceUtility::GetGoogleDeviceToken().value_or("")},
        {"reserved_2", DeviceUtility::GetOAID().value_or("")},
        {"bundle_id", Wsdk::GetWsdkId()},
        {"app_version", DeviceUtility::GetAppVersionName().value_or("")},
        {"platform", DeviceUtility::GetPlatform().value_or("")},
        {"sub_package",
         Wsdk::CallFunction(Wsdk::Utility::GetTouTiaoId, R"({"plugins":["event_toutiao"]})").value_or("")},
        {"language", config ? config->language.value_or("") : ""},
        {"channel", config ? config->channel : ""},
        {"game_cd", config ? config->gameCode.value_or("") : ""}};
}

// For bodies built as a document. Through SetObject, a "client" or "game" member that came with
// native data gives way to the one built here. VisitorLogin and AutoLogin use BodyWithSections
// instead, which writes the same sections without a document.
void AddSections(Document& body) {
    SetObject(body, "client", CreateClientInfo());
    SetObject(body, "game", CreateGameInfo());
}

// A value as the report redactor writes it. The last values that held JSON are kept with their cleaned
// form: the log client's extend data, the largest, stays the same from one login to the next.
std::string_view ReportedValue(std::string_view value) {
    struct Cleaned {
        std::string source;
        std::string cleaned;
    };
    // A ring of four slots: the fifth different value that needed cleaning overwrites slot 0, the
    // sixth slot 1. Being per thread, the ring needs no lock.
    thread_local std::array<Cleaned, 4> kept;
    thread_local size_t next = 0;
    const size_t start = value.find_first_not_of(" \t\r\n");
    // Only text whose first character after white space opens a JSON object or array can hold
    // members to clean. Empty and plain values, such as a device model, return here without a
    // cache search or a parse.
    if (start == std::string_view::npos || (value[start] != '{' && value[start] != '[')) return value;
    for (const Cleaned& entry : kept)
        if (!entry.source.empty() && entry.source == value) return entry.cleaned;
    std::string cleaned;
    // A value the redactor does not rewrite is returned as it is and takes no slot, so the ring
    // holds only values that have a cleaned form.
    if (!ReportRedactor::RedactValue(value, cleaned)) return value;
    Cleaned& entry = kept[next++ % kept.size()];
    entry = {std::string(value), std::move(cleaned)};
    return entry.cleaned;
}

// {key: text, "client": {...}, "game": {...}}, written straight out: the text a document with these members
// writes, without copying the sections (the extend data among them) into one first. With `report`, also the
// text the report redactor makes of it: the body itself when redacting changes no value, as with compact
// extend data without secrets, else the body written again with the values as the redactor writes them.
std::string BodyWithSections(const char* key, std::string_view text, std::string* report = nullptr) {
    // The sections are collected once and both texts are written from them, so the report
    // describes the very values that are sent, even if a device fact changes in between.
    const std::pair<const char*, Section> sections[] = {{"client", CreateClientInfo()},
                                                        {"game", CreateGameInfo()}};
    using Reported = std::function<std::optional<std::string_view>(std::string_view, std::string_view)>;
    // One writer serves both texts. The callback decides what is shown for each member: a value
    // writes the key with it, none leaves out the key as well, so that no key is written without a
    // value.
    const auto write = [&](const Reported& reported) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        const auto member = [&](std::string_view name, std::string_view value) {
            const std::optional<std::string_view> shown = reported(name, value);
            if (!shown) return;
            w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
            w.String(shown->data(), static_cast<rapidjson::SizeType>(shown->size()));
        };
        w.StartObject();
        member(key, text);
        for (const auto& [name, section] : sections) {
            w.Key(name);
            w.StartObject();
            for (const auto& [k, v] : section) member(k, v);
            w.EndObject();
        }
        w.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    };
    std::string body = write([](std::string_view, std::string_view value) { return value; });
    if (report == nullptr) return body;
    // As the redactor writes it: a secret key's member left out, JSON held in a value cleaned.
    const auto redacted = [](std::string_view name,
                             std::string_view value) -> std::optional<std::string_view> {
        if (ReportRedactor::IsSecretKey(name)) return std::nullopt;
        return ReportedValue(value);
    };
    // One secret key or one changed value is enough to make the texts differ. The short-circuit
    // stops the redaction work after the first difference; without any, the report is a copy of
    // the body and nothing is written a second time.
    bool same = !ReportRedactor::IsSecretKey(key) && ReportedValue(text) == text;
    for (const auto& [name, section] : sections)
        for (const auto& [k, v] : section)
            same = same && !ReportRedactor::IsSecretKey(k) && ReportedValue(v) == v;
    *report = same ? body : write(redacted);
    return body;
}

// The saved login read as a JSON object; none when empty or unreadable.
std::optional<Document> SavedLogin() {
    const std::string text = QVEngineUtil::PlayerPrefs::GetString(WLogin::AutoLoginKey, "");
    if (text.empty()) return std::nullopt;
    Document doc;
    if (!detail::ParseObject(text, doc, nullptr)) return std::nullopt;
    return doc;
}

// The number is cast without a range check, so a caller may get a value outside the named types;
// LoginTypeExtension::Name answers such a value with its digits. Missing, unreadable and
// non-integer entries give None, which the callers treat as no login.
LoginType SavedType() {
    std::optional<Document> saved = SavedLogin();
    if (!saved) {
        Info("GetQVLoginTypeInternal", "lastLoginInfo is null");
        return LoginType::None;
    }
    auto it = saved->FindMember(WLogin::LoginTypeField);
    if (it == saved->MemberEnd() || !it->value.IsInt()) {
        Info("GetQVLoginTypeInternal", "not have mathced Local_QVLoginType_Key");
        return LoginType::None;
    }
    return static_cast<LoginType>(it->value.GetInt());
}

// Gives empty text when there is no saved login or no token in it. BindRequest sends the result as
// it is and leaves the judgement to the login server.
std::string SavedToken() {
    std::optional<Document> saved = SavedLogin();
    if (!saved) {
        Warn("GetQVTokenInternal", "lastLoginInfo is null");
        return {};
    }
    if (auto token = StringMember(*saved, WLogin::TokenField)) return *token;
    Info("GetQVTokenInternal", "GetQVTokenInternal: not have matched Local_QVToken_Key");
    return {};
}

// Whole numbers only, as JSON numbers or as their decimal text.
std::optional<int64_t> AccountOf(const Value& value, bool textAllowed) {
    if (value.IsInt64()) return value.GetInt64();
    if (!textAllowed || !value.IsString()) return std::nullopt;
    int64_t number = 0;
    const char* begin = value.GetString();
    const char* end = begin + value.GetStringLength();
    const auto [at, ec] = std::from_chars(begin, end, number);
    if (ec != std::errc() || at != end || begin == end) return std::nullopt;
    return number;
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// The id tells one request from the next. Both routines compare their own id with the one in the
// slot after each wait, so a routine that wakes late cannot end a request started after its own.
struct WLogin::PendingRequest {
    uint64_t id = 0;
    engine::RoutineHandle request;
    engine::RoutineHandle timeout;
};

// The steps of the account login, with the instance's private state.
class WLogin::Account {
  public:
    // All three are needed, since each kind of work marks itself differently. A login sets type
    // and context, a bind sets the context and leaves the type None, and a request for an SMS code
    // sets neither and is visible only through the slot.
    static bool Busy(const WLogin& self) {
        return self.selectedLoginType_ != LoginType::None || self.context_ != WLoginContext::Invalid ||
               self.pending_ != nullptr;
    }

    // The slot is not touched here. Whoever finishes a request takes it out of pending_ before
    // reporting; otherwise a login started from the listener would find the component still busy.
    static void Idle(WLogin& self) {
        self.selectedLoginType_ = LoginType::None;
        self.context_ = WLoginContext::Invalid;
    }

    // The component goes idle before the listener hears, so a listener may start the next login.
    static void ReportLogin(WLogin& self, WLoginResult result, const std::string& text) {
        // Type and listener are copied first: Idle clears the type, and the shared pointer keeps
        // the listener alive even if it sets another one during its own call.
        const LoginType type = self.selectedLoginType_;
        std::shared_ptr<IWLoginListener> listener = self.listener_;
        Idle(self);
        if (listener) listener->LoginComplete(type, result, text);
    }

    // A call refused while another runs: only the caller hears, the running one is left alone.
    static void Refuse(WLogin& self, const char* name, LoginType type) {
        Warn(name, "LoginFailed, selectedLoginType is not null");
        if (std::shared_ptr<IWLoginListener> listener = self.listener_)
            listener->LoginComplete(type, WLoginResult::Failed, kNotCleaned);
    }

    // Saving is left out where it has been done already (ReqComplete) and where the native side
    // supplied the token itself (ThirdLogin). LocalTokenLogin asks for it. The save comes before
    // the report, because the report resets the type that is stored.
    static void LoginSuccess(WLogin& self, const std::string& token, const std::string& loginJson,
                             bool save) {
        if (save) SaveToken(self, self.selectedLoginType_, token);
        ReportLogin(self, WLoginResult::Success, loginJson);
    }

    static void BindComplete(WLogin& self, WLoginResult result, const std::string& text) {
        // Must run before Idle: SaveToken looks at the Bind context to keep the saved type. After
        // Idle it would store the selected type instead, which is None during a bind. On success
        // the text is the new token, and the listener gets it too.
        if (result == WLoginResult::Success) SaveToken(self, self.selectedLoginType_, text);
        std::shared_ptr<IWLoginListener> listener = self.listener_;
        Idle(self);
        if (listener) listener->BindComplete(result, text);
    }

    static void LogoutComplete(WLogin& self, WLoginResult result, const std::string& text) {
        // The saved login is dropped whatever the result, so a failed native logout also leaves
        // the player logged out here. It is dropped before the listener hears, so GetLoginType
        // asked from the listener gives None.
        WLogin::ClearLoginInfo();
        const LoginType type = self.selectedLoginType_;
        std::shared_ptr<IWLoginListener> listener = self.listener_;
        Idle(self);
        if (listener) listener->LogoutComplete(type, result, text);
    }

    static void SaveToken(WLogin& self, LoginType type, const std::string& token, bool save = true) {
        // Neither an automatic login nor a bind changes how the account was made, so the type
        // already saved is kept. A guest who returns by AutoLogin stays Guest in the preferences;
        // storing AutoLogin would make Bind refuse the account later.
        if (type == LoginType::AutoLogin || self.context_ == WLoginContext::Bind) type = SavedType();
        Document doc(rapidjson::kObjectType);
        doc.AddMember(Value(LoginTypeField, doc.GetAllocator()), Value(static_cast<int>(type)),
                      doc.GetAllocator());
        doc.AddMember(Value(TokenField, doc.GetAllocator()),
                      Value(token.data(), static_cast<rapidjson::SizeType>(token.size()), doc.GetAllocator()),
                      doc.GetAllocator());
        QVEngineUtil::PlayerPrefs::SetString(AutoLoginKey, Write(doc));
        // Callers that write several preferences pass false and flush once at the end, as
        // ReqComplete does.
        if (save) QVEngineUtil::PlayerPrefs::SaveInBackground();
    }

    static void SaveAccount(WLogin& self, int64_t account, bool save = true) {
        self.accountId_ = account;
        QVEngineUtil::PlayerPrefs::SetString(AccountIdKey, std::to_string(account));
        if (save) QVEngineUtil::PlayerPrefs::SaveInBackground();
    }

    // Only starts the login. The answer arrives in OnNativeLoginComplete, where context_ decides
    // between login and bind. No time-out runs meanwhile: the context keeps further logins out
    // until the native side replies.
    static void NativeLogin(WLogin& self, LoginType type) {
        Document args(rapidjson::kObjectType);
        // Domestic goes out without a loginType member. Other types are named with a small first
        // letter, so Google becomes "google" and AppleId "appleId".
        if (type != LoginType::Domestic) SetString(args, "loginType", LoginTypeExtension::ToPlatform(type));
        SetMember(args, "showLogin", Value(true));
        const std::string json = Write(args);
        // Indexed by the value of context_, so the names must stay in the order of WLoginContext,
        // and a new context needs a name here.
        static constexpr const char* kContexts[] = {"Invalid", "Login", "Bind"};
        Info("NativeLogin", std::string("BindContext is->") + kContexts[static_cast<int>(self.context_)] +
                                ",json is->" + ReportRedactor::Redact(json));
        engine::Log::Info("WsdkNativeLogin has begin!!~~~~~~");
        EventServiceCall::NativeCallFuncWithCallback(Wsdk::Login::LoginBegin, json);
    }

    static void VisitorLogin(WLogin& self) {
        std::string report;
        const std::string json =
            BodyWithSections("qvid", DeviceUtility::GetShuMeiVelvaneIDInternal().value_or(""), &report);
        Info("VisitorLogin", report);
        HttpPost(self, "/login/visitor", json, "Request visitor login timeout.");
    }

    static void AutoLogin(WLogin& self, const std::string& savedJson) {
        Document saved;
        std::optional<std::string> token;
        // Unreadable JSON and a missing or non-string token end the same way: the login fails here
        // and no request is sent.
        if (detail::ParseObject(savedJson, saved, nullptr)) token = StringMember(saved, TokenField);
        if (!token) {
            Error("AutoLoginInternal", "Invalid QVToken");
            ReportLogin(self, WLoginResult::Failed, "Invalid QVToken");
            return;
        }
        HttpPost(self, "/login/fast", BodyWithSections("qv_token", *token), "Request fast login timeout.");
    }

    // Finishes a provider login in one of two ways. If the native data already holds a qv_token,
    // the login succeeds without a request and that data is the listener's text. Otherwise the
    // data itself, with the package and the sections added, becomes the body that exchanges the
    // provider's credentials for a token.
    static void ThirdLogin(WLogin& self, Document& data) {
        // The native side may give the account as a number or as text, so both are accepted. The
        // id is kept in memory only here; ReqComplete is what writes it to the preferences.
        if (auto it = data.FindMember("qv_account"); it != data.MemberEnd())
            if (auto account = AccountOf(it->value, true)) self.accountId_ = *account;
        if (Has(data, "qv_token")) {
            const std::optional<std::string> token = StringMember(data, "qv_token");
            if (!token || token->empty()) {
                ReportLogin(self, WLoginResult::Failed, "Native not have qv_token");
                return;
            }
            LoginSuccess(self, *token, Write(data), false);
            return;
        }
        SetString(data, "extra", "");
        SetString(data, "bundle_id", Wsdk::GetWsdkId());
        AddSections(data);
        HttpPost(self, "/login/third", Write(data), "Request third login timeout.");
    }

    // The game lobby's id and key as the login server's third-party credentials.
    static void RequestQQGamesLogin(WLogin& self) {
        const QQGamesManager* lobby = QQGamesManager::Instance();
        const auto& info = Wsdk::WsdkInfo();
        // Without a start record this is false, so the request is marked "0" like one from
        // production.
        const bool sandbox = info && info->environment == WsdkEnvironment::Sandbox;
        Document body(rapidjson::kObjectType);
        SetString(body, "third_plat", "qqlobby");
        SetString(body, "third_uid", lobby ? lobby->Id : "");
        SetString(body, "third_token", lobby ? lobby->Key : "");
        SetString(body, "access_token", sandbox ? "1" : "0");
        AddSections(body);
        SetString(body, "sub_plat", "qqgame");
        const std::string json = Write(body);
        Info("QQGamesLogin", ReportRedactor::Redact(json));
        HttpPost(self, "/login/third", json, "Request visitor login timeout.");
    }

    static void BindRequest(WLogin& self, const Document& data) {
        Document body(rapidjson::kObjectType);
        SetString(body, "qvid", DeviceUtility::GetShuMeiVelvaneIDInternal().value_or(""));
        SetString(body, "qv_token", SavedToken());
        // Later writes win: the provider's members replace a qvid or qv_token of the same name,
        // and extra and bundle_id below replace the provider's. Each value is copied into this
        // body's allocator, as the native document has its own and ends separately.
        for (const auto& member : data.GetObject())
            SetMember(body, {member.name.GetString(), member.name.GetStringLength()},
                      Value(member.value, body.GetAllocator()));
        SetString(body, "extra", "");
        SetString(body, "bundle_id", Wsdk::GetWsdkId());
        HttpPost(self, "/bind/third", Write(body), "Request visitor bind timeout.");
    }

    // Serves both steps of the SMS login. An empty code with getCode asks the server to send one;
    // a code given by the player logs in with it. The Busy test comes first and answers through
    // Refuse, because ReportLogin would reset the login that is running.
    static void SmsLogin(WLogin& self, const std::string& phone, const std::string& code, bool getCode) {
        if (Busy(self)) {
            Refuse(self, "MobileVerifyCodeLoginInternal", LoginType::MobileCode);
            return;
        }
        if (code.empty() && !getCode) {
            ReportLogin(self, WLoginResult::Failed, "请输入验证码");
            return;
        }
        const UtcClock::TimePoint now = UtcClock::Now();
        // Only asking for a code has to wait for the deadline; logging in with a code already
        // received is possible at once.
        if (code.empty() && getCode && now < self.codeDeadline_) {
            ReportLogin(self, WLoginResult::Failed, "获取验证码过于频繁");
            return;
        }
        // Counts characters, not bytes, and does not look at whether they are digits; that is left
        // to the server.
        if (CharacterCount(phone) != 11) {
            ReportLogin(self, WLoginResult::Failed, "无效的手机号码");
            return;
        }
        const bool verify = code.empty();
        Document body(rapidjson::kObjectType);
        SetString(body, "step", verify ? "verify" : "login");
        SetString(body, "phone", phone);
        SetString(body, "verifycode", verify ? "" : code);
        AddSections(body);
        if (verify) {
            // Set when the request goes out, not when it succeeds, so a failed attempt uses up the
            // waiting time as well. With the default of 60, a code asked for at second 100 blocks
            // the next one until second 160.
            self.codeDeadline_ = now + std::chrono::seconds(codeCooldownSeconds_);
        } else {
            self.context_ = WLoginContext::Login;
            self.selectedLoginType_ = LoginType::MobileCode;
        }
        HttpPost(self, "/login/sms", Write(body), "Request third login timeout.");
    }

    // The request slot: one login request at a time, with a time-out of its own that aborts it.
    static void HttpPost(WLogin& self, const std::string& path, std::string body, std::string timeoutText) {
        if (body.empty()) return;
        if (self.pending_) {  // every entry point refuses while one runs; kept as the last guard
            ReportLogin(self, WLoginResult::Failed, kNotCleaned);
            return;
        }
        // The slot is filled before either routine starts, as both look for their id in it. The
        // handles are kept with it so that whichever routine finishes first can stop the other.
        // The address is fixed here too: a later change of domain does not move a running request.
        auto pending = std::make_shared<PendingRequest>();
        pending->id = ++self.nextRequestId_;
        self.pending_ = pending;
        pending->timeout = self.StartRoutine(TimeoutRoutine(&self, pending->id, std::move(timeoutText)));
        pending->request = self.StartRoutine(
            RequestRoutine(&self, pending->id, self.LoginBaseUrl() + path, std::move(body)));
    }

    // The routines are the component's own: they end with it.
    static engine::Routine TimeoutRoutine(WLogin* self, uint64_t id, std::string text) {
        co_await engine::WaitRealSeconds{kLoginTimeoutSeconds};
        // An empty slot or another id means the request was already answered. Otherwise the slot
        // is moved out before the report, which leaves it free for a login started from the
        // listener, while the local pointer keeps the handles usable.
        if (!self->pending_ || self->pending_->id != id) co_return;
        const std::shared_ptr<PendingRequest> pending = std::move(self->pending_);
        self->StopRoutine(pending->request);  // disposes of the request, which aborts it
        ReportLogin(*self, WLoginResult::Failed, text);
    }

    // The address and body are taken by value because the routine goes on after its caller has
    // returned; references would point at strings that no longer exist.
    static engine::Routine RequestRoutine(WLogin* self, uint64_t id, std::string url, std::string body) {
        engine::WebResponse refused;
        engine::WebRequest request;
        if (PlatformSettings::UrlAllowed(url)) {
            request = engine::WebRequest::Post(std::move(url), std::move(body), kJsonType);
            request.SetRequestHeader("Content-Type", kJsonType);
            request.SetChunkedTransfer(true);
            request.SetTimeoutSeconds(static_cast<int>(kLoginTimeoutSeconds));
            request.Send();
            co_await request;
        } else {
            // Waiting a frame lets a refused address answer like a real request: after HttpPost
            // has returned and stored both handles, not in the middle of the caller.
            co_await engine::NextFrame{};
            refused.result = engine::WebResult::ConnectionError;
            refused.error = "plain http refused";
        }
        // The counterpart of the check in TimeoutRoutine: the first of the two to find its id
        // empties the slot and stops the other, so a request is reported once even though both
        // limits are 30 seconds.
        if (!self->pending_ || self->pending_->id != id) co_return;
        const std::shared_ptr<PendingRequest> pending = std::move(self->pending_);
        self->StopRoutine(pending->timeout);
        const engine::WebResponse& response = request.IsSent() ? request.Response() : refused;
        try {
            ReqComplete(*self, response.body, response.code, response.error);
        } catch (const std::exception& e) {
            ReportLogin(*self, WLoginResult::Failed, e.what());
        }
    }

    // Checks go from the outside in: HTTP status, JSON object, code, then token. Nothing is stored
    // until all have passed, so a refused login leaves the saved one as it was.
    static void ReqComplete(WLogin& self, const std::string& text, long status, const std::string& error) {
        if (status != 200) {
            const std::string code = std::to_string(status);
            Error("ReqFailed", "rsp error " + code + " msg is.->" + error);
            ReportLogin(self, WLoginResult::ServerResponseError,
                        "Server rspCode error: code not 0. code is->" + code + ",msg->" + error);
            return;
        }
        Document reply;
        if (!detail::ParseObject(text, reply, nullptr)) {
            ReportLogin(self, WLoginResult::Failed, kInvalidJson);
            return;
        }
        // Logs the names of the reply's members without their values, so the log shows the shape
        // of the reply but no token.
        auto missing = [&](const char* key) {
            Value keys(rapidjson::kArrayType);
            for (const auto& member : reply.GetObject())
                keys.PushBack(Value(member.name, reply.GetAllocator()), reply.GetAllocator());
            Error("ReqComplete",
                  std::string("LoginFailed,responseArgs not have matched ") + key + ".->" + Write(keys));
        };
        auto code = reply.FindMember("code");
        // The code must be a JSON integer; "0" as text counts as missing. Zero is success, and
        // other numbers are failures whose errmsg becomes the listener's text.
        if (code == reply.MemberEnd() || !code->value.IsInt()) {
            missing("ResponseData_Code");
            ReportLogin(self, WLoginResult::Failed, "Server response data error: no code.");
            return;
        }
        if (code->value.GetInt() != 0) {
            const std::optional<std::string> message = StringMember(reply, "errmsg");
            if (!message) {
                ReportLogin(self, WLoginResult::Failed, "Not have errormsg");
                return;
            }
            Error("ReqComplete",
                  "LoginFailed, code:" + std::to_string(code->value.GetInt()) + " errorMsg:" + *message);
            ReportLogin(self, WLoginResult::Failed, *message);
            return;
        }
        const std::optional<std::string> token = StringMember(reply, "qv_token");
        if (!token) {
            missing("ResponseData_QVToken");
            ReportLogin(self, WLoginResult::Failed, "Server response data error: no qv_token.");
            return;
        }
        // Stored before the context decides what is reported; the token, device id and account in one save.
        SaveToken(self, self.selectedLoginType_, *token, false);
        if (const std::optional<std::string> smId = StringMember(reply, "sm_id")) {
            if (QVFramework::QVUtility::CheckShuMeiID(*smId))
                QVEngineUtil::PlayerPrefs::SetString(ShuMeiIdKey, *smId);
        } else {
            Info("ReqComplete", "ContainsKeyFailed, Not have Sm_Id");
        }
        auto account = reply.FindMember("qv_account");
        std::optional<int64_t> accountId;
        // Stricter than ThirdLogin: here only a JSON number counts. Without a usable account the
        // login still succeeds with a warning, and the account id kept so far stays.
        if (account != reply.MemberEnd()) accountId = AccountOf(account->value, false);
        if (accountId) {
            SaveAccount(self, *accountId, false);
        } else {
            Warn("ReqComplete", "ContainsKeyFailed, Not have Qv_Account");
        }
        QVEngineUtil::PlayerPrefs::SaveInBackground();
        switch (self.context_) {
            case WLoginContext::Login:
                LoginSuccess(self, *token, text, false);  // saved above
                return;
            case WLoginContext::Bind: {
                const std::string plat = StringMember(reply, "third_plat").value_or("");
                // The server has to name the provider it bound. The reply's word is taken over the
                // type that was asked for, and a bind without it or with an unknown name is not
                // reported as a success.
                if (plat.empty()) {
                    const char* kNoPlat = "Server Not have param Third_Plat,Bind failed.";
                    Warn("ReqComplete", kNoPlat);
                    ReportLogin(self, WLoginResult::ServerResponseError, kNoPlat);
                    return;
                }
                LoginType bound = LoginType::None;
                if (plat == "google") bound = LoginType::Google;
                if (plat == "facebook") bound = LoginType::Facebook;
                if (plat == "ios") bound = LoginType::AppleId;
                if (plat == "phone") bound = LoginType::MobileAuto;
                if (bound == LoginType::None) {
                    ReportLogin(self, WLoginResult::Failed, "Invalid bind result : " + plat);
                    return;
                }
                // Set before BindComplete, so a listener that asks VisitorBindPlat sees the new
                // provider. Idle does not clear it; the next login does.
                self.lastBindType_ = bound;
                BindComplete(self, WLoginResult::Success, *token);
                return;
            }
            case WLoginContext::Invalid:
                return;
        }
    }
};

namespace {

// Nothing refers to this object: its construction at program start enters the two rows that lead
// native login and logout replies to the static methods. Its names must match the events that
// NativeLogin and Logout send.
const QVFramework::ServiceRegistrar kLoginServices(
    {"QV.NativeCore.WLogin",
     {{QVFramework::ServiceKind::Callback,
       Wsdk::Login::LoginBegin,
       {"OnNativeLoginComplete", &WLogin::OnNativeLoginComplete}},
      {QVFramework::ServiceKind::Callback,
       Wsdk::Login::LoginOut,
       {"OnNativeLogoutComplete", &WLogin::OnNativeLogoutComplete}}}});

}  // namespace

std::string LoginTypeExtension::Name(LoginType type) {
    // Indexed by the enum's number, so the order must follow LoginType and a new type needs its
    // name here. A number outside the table, such as one read from a damaged save, is returned as
    // its digits: 99 gives "99".
    static constexpr const char* kNames[] = {"None",           "AutoLogin",  "Guest",    "Facebook",
                                             "Google",         "QQ",         "WeChat",   "AppleId",
                                             "MobileAuto",     "MobileCode", "Domestic", "QQGmaes",
                                             "WeChatMiniGame", "MiniProgram"};
    const auto index = static_cast<int32_t>(type);
    if (index < 0 || index >= static_cast<int32_t>(std::size(kNames))) return std::to_string(index);
    return kNames[index];
}

std::string LoginTypeExtension::ToPlatform(LoginType type) {
    std::string name = Name(type);
    // Changes only a leading ASCII capital: "WeChat" becomes "weChat" and "QQ" becomes "qQ". The
    // digits Name gives for an unknown type pass through.
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

void WLogin::SetWLoginListener(std::shared_ptr<IWLoginListener> listener) {
    Instance().listener_ = std::move(listener);
}

void WLogin::UseOnceQVIdForInstall(bool useFlag) {
    DeviceUtility::SetEnableOnceQVIdForInstall(useFlag);
}

void WLogin::Login(LoginType loginType) {
    WLogin& self = Instance();
    if (Account::Busy(self)) {
        Account::Refuse(self, "LoginInternal", loginType);
        return;
    }
    // Type and context are set before anything starts, since a failure on the way reports the
    // selected type and then resets both. The provider of an earlier bind is forgotten here, as it
    // belonged to the previous login.
    self.context_ = WLoginContext::Login;
    self.lastBindType_ = LoginType::None;
    self.selectedLoginType_ = loginType;
    try {
        switch (loginType) {
            case LoginType::Guest:
                Account::VisitorLogin(self);
                return;
            case LoginType::AutoLogin: {
                const std::string saved = QVEngineUtil::PlayerPrefs::GetString(AutoLoginKey, "");
                if (saved.empty()) {
                    Warn("LoginInternal", "LoginFailed, Last login data is empty");
                    Account::ReportLogin(self, WLoginResult::Failed, "Last login data is empty.");
                    return;
                }
                Account::AutoLogin(self, saved);
                return;
            }
            // Guest and automatic logins go straight to the login server. The remaining types need
            // the native side first and reach the server, if at all, from OnNativeLoginComplete.
            default:
                Account::NativeLogin(self, loginType);
                return;
        }
    } catch (const std::exception& e) {  // a device fact or the native side threw: the login ends
        Account::ReportLogin(self, WLoginResult::Failed, e.what());
    }
}

// The result says whether this channel handles the login, not how it went: a refused or failed
// attempt also gives true, and the outcome comes through the listener.
bool WLogin::TryWindowsLogin() {
    if (WindowsChannelManager::Instance().channel() != WindowsChannelManager::Channel::qqGames) return false;
    WLogin& self = Instance();
    if (Account::Busy(self)) {
        Account::Refuse(self, "LoginInternal", LoginType::QQGmaes);
        return true;
    }
    self.context_ = WLoginContext::Login;
    self.lastBindType_ = LoginType::None;
    self.selectedLoginType_ = LoginType::QQGmaes;
    try {
        Account::RequestQQGamesLogin(self);
    } catch (const std::exception& e) {  // a device fact threw: the login ends
        Account::ReportLogin(self, WLoginResult::Failed, e.what());
    }
    return true;
}

void WLogin::GetMobileVerifyCode(const std::string& phoneNumber) {
    WLogin& self = Instance();
    try {
        Account::SmsLogin(self, phoneNumber, "", true);
    } catch (const std::exception& e) {
        Account::ReportLogin(self, WLoginResult::Failed, e.what());
    }
}

void WLogin::MobileVerifyCodeLogin(const std::string& phoneNumber, const std::string& verifyCode,
                                   int32_t codeCdTime) {
    // Takes effect even when the login below is refused, and applies from the next code request
    // on; a deadline already set does not move. The value is static and so outlasts the instance.
    codeCooldownSeconds_ = codeCdTime;
    WLogin& self = Instance();
    try {
        Account::SmsLogin(self, phoneNumber, verifyCode, false);
    } catch (const std::exception& e) {
        Account::ReportLogin(self, WLoginResult::Failed, e.what());
    }
}

int32_t WLogin::GetNextVerifyCodeTime() {
    const WLogin& self = Instance();
    const UtcClock::TimePoint now = UtcClock::Now();
    // Before the first code the deadline is the smallest time point, so this returns before a
    // subtraction that would overflow. Otherwise the rest is cut to whole seconds: 59.9 seconds
    // left gives 59.
    if (now > self.codeDeadline_) return 0;
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(self.codeDeadline_ - now).count());
}

void WLogin::AccountIDLogin(int32_t /*account*/) {
    Instance();
}

void WLogin::LocalTokenLogin(int32_t account, int64_t expireTime) {
    // Both refusals come before the instance is touched, so outside a developer build the call
    // leaves no token, no saved login and no report behind.
    if (!engine::Build::IsDeveloper()) throw std::logic_error(kReleaseRefusal);
    const std::string secret = PlatformSettings::Current().devTokenSecret;
    if (secret.empty()) throw std::logic_error("Developer token secret is not configured");
    WLogin& self = Instance();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(UtcClock::Now().time_since_epoch()).count();
    Document claims(rapidjson::kObjectType);
    claims.AddMember("qvAccountId", Value(account), claims.GetAllocator());
    // expireTime is a span in seconds from now, not a point in time: at 1000000 with 3600 the
    // claim holds 1003600.
    claims.AddMember("expire", Value(now + expireTime), claims.GetAllocator());
    const std::string token = JsonWebToken::SignHs256(Write(claims), secret);
    Document info(rapidjson::kObjectType);
    SetString(info, "qv_token", token);
    SetString(info, "qv_account", std::to_string(account));
    Account::LoginSuccess(self, token, Write(info), true);
    throw std::logic_error(kReleaseRefusal);
}

void WLogin::Bind(LoginType targetBindType) {
    WLogin& self = Instance();
    const std::string name = LoginTypeExtension::Name(targetBindType);
    if (Account::Busy(self)) {
        Account::Refuse(self, "VisitorBindThirdInternal", targetBindType);
        return;
    }
    // None names no provider and Guest is what the account already is, so neither can be bound.
    // The refusal goes to BindComplete with its own result code, before the saved login is looked
    // at.
    if (targetBindType == LoginType::None || targetBindType == LoginType::Guest) {
        Warn("VisitorBindThirdInternal", "BindFailed Invalid ThirdType : " + name);
        Account::BindComplete(self, WLoginResult::BindInvalidThirdType, "Invalid ThirdType : " + name);
        return;
    }
    const std::string saved = QVEngineUtil::PlayerPrefs::GetString(AutoLoginKey, "");
    std::string refusalText;
    if (saved.empty()) {
        refusalText = "BindFailed, lastLoginInfoJson is null";
    } else {
        std::optional<Document> doc = SavedLogin();
        // The empty iterator only gives the variable a value when there is no document; the test
        // of doc in the next line comes first, so it is not compared or followed.
        auto it = doc ? doc->FindMember(LoginTypeField) : Value::MemberIterator();
        if (!doc || it == doc->MemberEnd() || !it->value.IsInt())
            refusalText = "BindFailed, lastLoginInfo not mached Local_QVLoginType_Key";
        else if (static_cast<LoginType>(it->value.GetInt()) != LoginType::Guest)
            refusalText = "BindFailed, lastLoginType is not Guest, ThirdType : " + name;
    }
    // The log gets the exact reason, while the listener gets one text for all three cases, since
    // the remedy is the same: log in as a guest first.
    if (!refusalText.empty()) {
        Warn("VisitorBindThirdInternal", refusalText);
        Account::BindComplete(self, WLoginResult::Failed, "Must Guest Login firstly, ThirdType : " + name);
        return;
    }
    // Only the context marks a bind; the selected type stays None. After a guest binds Google, the
    // saved type is still Guest, GetLoginType says Guest and VisitorBindPlat says Google.
    self.context_ = WLoginContext::Bind;
    try {
        Account::NativeLogin(self, targetBindType);
    } catch (const std::exception& e) {
        Account::ReportLogin(self, WLoginResult::Failed, e.what());
    }
}

void WLogin::LoginOpenAntiDialog() {
    EventServiceCall::NativeCallFuncWithCallback("Login_openAntiDialog", "");
}

// Decides by the saved login whether the native side has to take part. With nothing saved or a
// provider login, the native logout is called and OnNativeLogoutComplete ends it later; in the
// other cases LogoutComplete runs before this returns.
void WLogin::Logout() {
    WLogin& self = Instance();
    const std::string saved = QVEngineUtil::PlayerPrefs::GetString(AutoLoginKey, "");
    if (saved.empty()) {
        Info("LogoutInternal", "Empty last login info use native logout");
        EventServiceCall::NativeCallFuncWithCallback(Wsdk::Login::LoginOut, "");
        return;
    }
    // A plain text search, not a parse. Damaged JSON that still contains the field name passes
    // here, gets None from SavedType and ends in the next branch.
    if (saved.find(LoginTypeField) == std::string::npos) {
        Info("LogoutInternal", "LogoutSuccess, Local_QVLoginType_Key is empty");
        Account::LogoutComplete(self, WLoginResult::Success, "Last Login info is empty.");
        return;
    }
    const LoginType type = SavedType();
    if (type == LoginType::None) {
        Info("LogoutInternal", "LogoutSuccess, loginType is none");
        Account::LogoutComplete(self, WLoginResult::Success, "LoginType is none.");
        return;
    }
    // Guest and SMS logins are made with the login server directly, so there is no provider
    // session to close and forgetting the saved login is enough.
    if (type == LoginType::AutoLogin || type == LoginType::Guest || type == LoginType::MobileCode) {
        Info("LogoutInternal",
             "LogoutSuccess, loginType is not matched->" + std::to_string(static_cast<int32_t>(type)));
        Account::LogoutComplete(self, WLoginResult::Success, "LoginType is other.");
        return;
    }
    EventServiceCall::NativeCallFuncWithCallback(Wsdk::Login::LoginOut, "");
}

void WLogin::ClearLoginInfo() {
    Instance().accountId_ = 0;
    // Empty text is what Login, Bind, Logout and SavedLogin read as no saved login. The device id
    // under ShuMeiIdKey stays, as it belongs to the device and not to the account.
    QVEngineUtil::PlayerPrefs::SetString(AutoLoginKey, "");
    QVEngineUtil::PlayerPrefs::SetString(AccountIdKey, "");
    QVEngineUtil::PlayerPrefs::Save();  // a forgotten login is off the disk before this returns
}

LoginType WLogin::GetLoginType() {
    return SavedType();
}

LoginType WLogin::VisitorBindPlat() {
    // The bound provider is held in memory only, so after a restart this gives None until the next
    // bind, even for a guest account that was bound before.
    return SavedType() == LoginType::Guest ? Instance().lastBindType_ : LoginType::None;
}

void WLogin::OnNativeLoginComplete(const std::string& json) {
    WLogin& self = Instance();
    Info("OnNativeLoginComplete", ReportRedactor::Redact(json));
    if (json.empty()) {
        Account::ReportLogin(self, WLoginResult::Failed, "Json args is empty..");
        return;
    }
    // Starts at a value without a case of its own, so a reply that yields no status ends as Failed
    // in the default branch.
    int statusCode = -1;
    std::string message;
    const std::optional<std::string> data = EventNativeHelper::ParseConfig(json, statusCode, message);
    switch (statusCode) {
        case 0: {
            Document doc;
            if (!data || !detail::ParseObject(*data, doc, nullptr)) {
                Account::ReportLogin(self, WLoginResult::Failed, kInvalidJson);
                return;
            }
            try {
                // The native reply does not say what it was asked for; the context set by Login or
                // Bind does. It must therefore stay untouched between NativeLogin and this point.
                if (self.context_ == WLoginContext::Bind) {
                    Account::BindRequest(self, doc);
                } else {
                    Account::ThirdLogin(self, doc);
                }
            } catch (const std::exception& e) {
                Account::ReportLogin(self, WLoginResult::Failed, e.what());
            }
            return;
        }
        case 1:
            Account::ReportLogin(self, WLoginResult::Cancel, message);
            return;
        case -100:
            Account::ReportLogin(self, WLoginResult::NativeFailed, message);
            return;
        default:
            Account::ReportLogin(self, WLoginResult::Failed, message);
            return;
    }
}

void WLogin::OnNativeLogoutComplete(const std::string& json) {
    WLogin& self = Instance();
    Info("OnNativeLogoutComplete", ReportRedactor::Redact(json));
    if (json.empty()) {
        // An empty reply is reported as Failed, yet LogoutComplete clears the saved login all the
        // same.
        Account::LogoutComplete(self, WLoginResult::Failed, "JsonArgs is empty...");
        return;
    }
    Account::LogoutComplete(self, WLoginResult::Success, json);
}

void WLogin::Initialize(const std::string& baseUrl, const Templates& /*gameInfo*/) {
    std::string url = baseUrl;
    // The request paths begin with a slash, so one at the end of the base is removed: "host/" with
    // "/login/sms" gives "host/login/sms".
    if (!url.empty() && url.back() == '/') url.pop_back();
    Instance().loginBaseUrl_ = std::move(url);
}

int32_t WLogin::ConvertLoginTypeToNativePlatformId(LoginType loginType) {
    switch (loginType) {
        case LoginType::Facebook:
            return 10002;
        case LoginType::Google:
            return 10001;
        case LoginType::AppleId:
            return 60001;
        case LoginType::MobileAuto:
            return 10007;
        default:
            throw std::invalid_argument("Invalid LoginType " + LoginTypeExtension::Name(loginType));
    }
}

// Not a full inverse of the method above: 10007 gives "unknown". The three names are the ones
// ReqComplete accepts as third_plat.
std::string WLogin::ConvertThirdPlatformIdToName(int32_t platformId) {
    switch (platformId) {
        case 10001:
            return "google";
        case 10002:
            return "facebook";
        case 60001:
            return "ios";
        default:
            return "unknown";
    }
}

void WLogin::OnDestroy() {
    // A login in progress ends silently: the slot and state are cleared and the listener is not
    // told. The base class comes last, after this class's own state is settled.
    pending_.reset();
    Account::Idle(*this);
    PersistentComponent<WLogin>::OnDestroy();
}

}  // namespace QV::NativeCore
