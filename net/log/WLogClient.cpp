/*
 * Turns reports from any thread into JSON records, queues them by strategy and drives their way to
 * the store and the server. Initialization opens the store and starts the core thread, whose
 * passes run UpdateService; Init later supplies the game data and requests the filter list, and
 * only its outcome lets Update start uploads. Reports set wakePending_ and wake the thread, and
 * each pass clears the flag before it works. The pass counters under passMutex_ let Release wait
 * until the queues are empty before it stops the thread and closes the store.
 */
#include "net/log/WLogClient.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <openssl/rand.h>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/content/SettingsStore.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/native/Internet.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"
#include "net/log/DatabaseManager.h"
#include "net/log/EngQVCoreThread.h"
#include "net/log/LogPipeline.h"
#include "net/log/LogRecords.h"
#include "net/log/LogUploader.h"
#include "net/log/StatisticData.h"
#include "net/log/Strategy.h"
#include "net/log/WLogClientAndroidImpl.h"

namespace QV::Log {

namespace {

using QVFramework::QVUtility;

// The fixed event fields of one kind of report and the strategy that queues it. Errors and fatals
// share Send, so they also share its cap of 400 waiting texts.
struct KindCodes {
    const char* type;
    const char* code;
    const char* name;
    LogSendStrategy strategy;
};
constexpr KindCodes kInfo{"info", "2101110001", "user_define_info", LogSendStrategy::Flexible};
constexpr KindCodes kWarning{"warning", "2101010001", "user_define_warning", LogSendStrategy::CacheSend};
constexpr KindCodes kError{"error", "2100410009", "user_define_error", LogSendStrategy::Send};
constexpr KindCodes kFatal{"fatal", "2100310004", "user_define_fatal", LogSendStrategy::Send};

constexpr const char* kPlatform = "Android";

// The escape of each byte that JSON needs escaped (0: none; 'u': its hexadecimal form).
constexpr std::array<char, 256> kJsonEscapes = [] {
    std::array<char, 256> escapes{};
    // Must come before the named escapes, which overwrite five of these entries: a line feed
    // (0x0a) gets 'u' here and 'n' below.
    for (int c = 0; c < 0x20; ++c) escapes[static_cast<size_t>(c)] = 'u';
    escapes['"'] = '"';
    escapes['\\'] = '\\';
    escapes['\n'] = 'n';
    escapes['\r'] = 'r';
    escapes['\t'] = 't';
    escapes['\b'] = 'b';
    escapes['\f'] = 'f';
    return escapes;
}();

// Appends `text` as a JSON string. Hand-written: every report of every thread passes here, so the escaped
// length is counted first and the bytes are written straight into place.
void AppendJsonString(std::string& out, std::string_view text) {
    // The two extra bytes are the enclosing quotes.
    size_t length = text.size() + 2;
    for (const char ch : text) {
        const char escape = kJsonEscapes[static_cast<unsigned char>(ch)];
        // The hexadecimal form puts six bytes in place of one, a short escape two. The letter a
        // followed by a quote character takes 2 + 2 + 1 = 5 bytes.
        if (escape != 0) length += escape == 'u' ? 5 : 1;
    }
    const size_t start = out.size();
    // The writes below go through a bare pointer without a bounds check, so the counting loop and
    // the writing loop must treat every table entry alike.
    out.resize(start + length);
    char* at = out.data() + start;
    *at++ = '"';
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const char escape = kJsonEscapes[c];
        if (escape == 0) {
            *at++ = ch;
        } else if (escape != 'u') {
            *at++ = '\\';
            *at++ = escape;
        } else {
            // Only bytes below 0x20 get here, so the first two digits stay 00; byte 0x1f ends in
            // 001f.
            const char form[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            at = std::copy(form, form + 6, at);
        }
    }
    *at = '"';
}

// The caller writes the braces. `first` belongs to the member right after the opening brace; set
// wrongly, it leaves a comma too many or too few.
void AppendMember(std::string& out, std::string_view key, std::string_view value, bool first = false) {
    if (!first) out.push_back(',');
    AppendJsonString(out, key);
    out.push_back(':');
    AppendJsonString(out, value);
}

// {"event_type",...,"event_value"}: the LogEntity in its member order.
std::string LogEntityJson(std::string_view eventType, std::string_view eventName, std::string_view eventCode,
                          std::string_view createTs, std::string_view gameCd, std::string_view eventValue) {
    std::string out;
    // The value is JSON text itself, and its quotes grow when escaped again, hence a quarter on
    // top: 400 bytes reserve 160 + 500 = 660. This is only a size hint; a longer record still
    // fits.
    out.reserve(160 + eventValue.size() * 5 / 4);
    out.push_back('{');
    AppendMember(out, "event_type", eventType, true);
    AppendMember(out, "event_name", eventName);
    AppendMember(out, "event_code", eventCode);
    AppendMember(out, "create_ts", createTs);
    AppendMember(out, "game_cd", gameCd);
    AppendMember(out, "event_value", eventValue);
    out.push_back('}');
    return out;
}

std::string NowNs() {
    return std::to_string(QVUtility::GetGameTime(QVUtility::TicksType::NS));
}

std::string UploadUrl(const std::string& base) {
    return base + WLogClient::kUploadPath;
}

// Never deleted, so settings can still be read while static objects are being destroyed at exit.
engine::SettingsStore<WLogClientSettings>& SettingsStore() {
    static auto* store = new engine::SettingsStore<WLogClientSettings>();
    return *store;
}

// Null until a client has run Initialization; until then the static reports go to Instance().
std::atomic<WLogClient*> gCurrent{nullptr};

}  // namespace

bool WLogClientSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    // Works on a copy, so a failure at a later key leaves all four settings as they were.
    WLogClientSettings next = Current();
    for (const auto& [key, target] :
         {std::pair{kUploadUrlTest, &next.uploadUrlTest},
          std::pair{kUploadUrlProduction, &next.uploadUrlProduction},
          std::pair{kConfigHost, &next.configHost}, std::pair{kCrashTag, &next.crashTag}}) {
        if (!settings.ReadString(key, *target, error)) return false;
    }
    Set(std::move(next));
    return true;
}

WLogClientSettings WLogClientSettings::Current() {
    return SettingsStore().Get();
}

void WLogClientSettings::Set(WLogClientSettings settings) {
    SettingsStore().Set(std::move(settings));
}

void WLogClientSettings::Clear() {
    Set({});
}

WLogClient::WLogClient() : WLogClient(Options{}) {}

// Builds the parts but starts nothing: the thread, the store and the log hook wait for
// Initialization. The pipeline refers to the four objects made before it and the uploader to the
// pipeline's queues, so this order has to stay. The game code is 2006 until Init replaces it.
WLogClient::WLogClient(Options options)
    : options_(std::move(options)),
      strategies_(std::make_unique<StrategyTable>()),
      records_(std::make_unique<LogRecords>()),
      statistics_(std::make_unique<StatisticData>()),
      store_(std::make_unique<DatabaseManager>()),
      gameCd_(std::make_shared<const std::string>("2006")) {
    pipeline_ = std::make_unique<LogPipeline>(*store_, *strategies_, *records_, *statistics_);
    uploader_ = std::make_unique<LogUploader>(
        *strategies_, pipeline_->UploadQueues(), [this] { return GameCd(); },
        [this] {
            // Null until Initialization creates the thread.
            if (coreThread_) coreThread_->Wake();
        });
}

WLogClient::~WLogClient() {
    // First of all, so that the hook and the core thread have stopped using this object before its
    // members go.
    Release();
    WLogClient* self = this;
    // Clears the pointer only if it still names this client; one that became current later stays.
    gCurrent.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

WLogClient& WLogClient::Current() {
    if (WLogClient* current = gCurrent.load(std::memory_order_acquire)) return *current;
    return Instance();
}

WLogClient& WLogClient::CreateWLogClient() {
    return Instance();
}

// Prepares everything that reports and passes rely on, then starts the thread. It runs before
// Init, so reports made between the two are already queued and stored.
void WLogClient::Initialization() {
    statistics_->Load();
    records_->Restore();
    // Called for its effect: it creates the session id and also initTime_, which later dates the
    // device-info record.
    ClientSessionID();
    const std::string version = engine::Application::Version();
    const std::string bundleId = engine::Application::Identifier();
    records_->SetHotUpdateVersion(version);
    records_->Update([&](InitInfo& info) {
        info.UserInfo.bundle_id = bundleId;
        info.UserInfo.platform = kPlatform;
        info.DeviceInfo.platform = kPlatform;
        info.SimpleUserInfo.bundle_id = bundleId;
    });
    // The test address holds until Init is called with sandbox false.
    strategies_->SetUrl(UploadUrl(WLogClientSettings::Current().uploadUrlTest));
    records_->SetNetType(static_cast<int>(engine::Internet::Reachability()));
    // Starts at the limit, so the first Update that gets past the initialized_ check asks for the
    // signal: 5.0 + 0.016 already exceeds 5.
    getDataTimer_ = 5.0f;
    {
        std::unique_lock gate(hookGate_->mutex);
        hookGate_->client = this;
    }
    // The hook captures the gate and reaches the client only through it, under a shared lock. A
    // message that arrives after Release has cleared gate->client is ignored.
    logHookId_ = engine::Log::AddHook([gate = hookGate_](engine::LogType type, std::string_view message) {
        std::shared_lock lock(gate->mutex);
        if (gate->client != nullptr) gate->client->OnLogMessageReceived(message, "", static_cast<int>(type));
    });
    if (options_.dbPath.empty())
        store_->Initialize();
    else
        store_->Initialize(options_.dbPath);
    // Published after the setup above; the release store pairs with the acquire in Current, so a
    // thread that finds this client also sees it prepared.
    gCurrent.store(this, std::memory_order_release);
    coreThread_ = std::make_unique<EngQVCoreThread>(options_.idleWait);
    // Comes last because the passes use the records, strategies and store set up above.
    coreThread_->RegisterService(kServiceName, this);
}

void WLogClient::Release() {
    // The exchange lets exactly one caller through, so the destructor does nothing more after an
    // explicit Shutdown.
    if (released_.exchange(true)) return;
    if (logHookId_ != 0) engine::Log::RemoveHook(logHookId_);
    logHookId_ = 0;
    {
        std::unique_lock gate(hookGate_->mutex);  // waits for hooks running on other threads
        hookGate_->client = nullptr;
    }
    if (coreThread_) {
        // Quitting must not lose what was reported just before: the thread stores it first.
        wakePending_.exchange(true, std::memory_order_acq_rel);  // only ever written by exchanges
        coreThread_->Wake();
        // Not WaitForStored, which would refuse at once because released_ is already set. A
        // timeout is only logged, and the shutdown goes on.
        if (!WaitForStoredPass(kReleaseFlushTimeout))
            engine::Log::Warning("[WLogClient] Release: pending records were not all stored");
        coreThread_->UnregisterService(kServiceName);
        // The object itself stays, because Queue still calls Wake through coreThread_ for later
        // reports.
        coreThread_->Shutdown();
    }
    // Only after the thread has shut down, since a running pass works on the store.
    store_->Release();
    // Still the current instance: later reports queue here and are not stored.
}

void WLogClient::Shutdown() {
    Release();
}

bool WLogClient::UpdateService() {
    // Cleared before the pass, by a read-modify-write: it acquires the texts of every report whose wake it
    // absorbed, and a report after this point wakes the thread again.
    wakePending_.exchange(false, std::memory_order_acq_rel);
    {
        std::lock_guard lock(passMutex_);
        // Counted and marked under one lock, so a waiter sees either no pass or this pass with its
        // own number.
        ++passesStarted_;
        passRunning_ = true;
    }
    // Ends the pass also when the step throws (the core thread logs it and goes on).
    struct PassEnd {
        WLogClient& client;
        ~PassEnd() {
            {
                std::lock_guard lock(client.passMutex_);
                client.passRunning_ = false;
                // Under the lock: a waiter that saw this pass running and a text it queued before is seen
                // here.
                if (client.NoTextPending()) client.storedPass_ = client.passesStarted_;
            }
            // Outside the lock, so a woken waiter can take the mutex at once. It also fires when
            // texts remain; the waiter's condition sorts that out.
            client.passDone_.notify_all();
        }
    } passEnd{*this};
    return pipeline_->UpdateService();
}

// Reads four separate counts, not one snapshot. A text the running pass has taken off its queue no
// longer counts although it may not be stored yet, so a true means "stored" only when no pass is
// running.
bool WLogClient::NoTextPending() {
    for (Strategy& strategy : *strategies_) {
        if (strategy.PendingCount() > 0) return false;
    }
    return true;
}

bool WLogClient::WaitForStored(std::chrono::milliseconds timeout) {
    // After Release no pass will come, so waiting would only use up the timeout.
    if (released_.load()) return false;
    return WaitForStoredPass(timeout);
}

bool WLogClient::WaitForStoredPass(std::chrono::milliseconds timeout) {
    if (!coreThread_) return false;
    std::unique_lock lock(passMutex_);
    // Idle with empty queues: nothing is left to wait for.
    if (!passRunning_ && NoTextPending()) return true;
    // The running pass may be storing the last of them; otherwise the wake of their reports starts one.
    const uint64_t target = passRunning_ ? passesStarted_ : passesStarted_ + 1;
    // At least the target, not equal to it: if pass 7 ends with a new text waiting and pass 8
    // empties the queues, storedPass_ goes to 8 and a wait for 7 is over.
    return passDone_.wait_for(lock, timeout, [&] { return storedPass_ >= target; });
}

// ---- session id ----

std::string WLogClient::MakeSessionId(std::string_view seed, int64_t epochMs, int random) {
    // The parts are joined without separators: seed "ab", time 1000 and random 7 are hashed as
    // "ab10007". Equal inputs give an equal id.
    std::string text(seed);
    text += std::to_string(epochMs);
    text += std::to_string(random);
    return QVUtility::MD5Hash(text);
}

std::string WLogClient::NewGuid() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        for (auto& b : bytes) b = static_cast<unsigned char>(engine::Random::Range(0, 256));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes group the digits 8-4-4-4-12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return out;
}

// Created once and then returned unchanged, so the calls in Init get the id that Initialization
// made. A failure is logged and thrown on to the caller, and the id stays empty for another try.
const std::string& WLogClient::ClientSessionID() {
    if (!clientSessionID_.empty()) return clientSessionID_;
    try {
        std::string seed = engine::Prefs::GetString(kShuMeiIdKey, "");
        if (seed.empty()) seed = NewGuid();
        // One clock reading serves both values, so the milliseconds in the id and the nanoseconds
        // in initTime_ name the same moment.
        const auto now = std::chrono::system_clock::now();
        clientSessionID_ = MakeSessionId(seed, QVUtility::GetGameTime(QVUtility::TicksType::MS, now),
                                         engine::Random::Range(0, 2147483647));
        initTime_ = std::to_string(QVUtility::GetGameTime(QVUtility::TicksType::NS, now));
    } catch (const std::exception& e) {
        engine::Log::Error(QVUtility::Format("CreateUUID ex->{0}", e.what()));
        throw;
    }
    records_->SetClientSessionId(clientSessionID_);
    return clientSessionID_;
}

// Reads the saved id, not the one in memory. Init saves the new id, so before that this still
// gives the id of an earlier run, or an empty text if none was saved.
std::string WLogClient::GetClientSessionID() {
    return engine::Prefs::GetString(kClientSessionIdKey, "");
}

// ---- queueing and reports ----

void WLogClient::SetInitInfoGameCd(std::string_view gameCd) {
    records_->Update([&](InitInfo& info) { info.GameCd = std::string(gameCd); });
}

std::string WLogClient::GameCd() const {
    // Returns a copy; the loaded pointer keeps the string alive for it even if Init swaps in
    // another code meanwhile.
    return *gameCd_.load(std::memory_order_acquire);
}

Strategy* WLogClient::GetStrategy(int category) {
    return strategies_->Get(category);
}

bool WLogClient::IsIgnored(std::string_view eventCode) const {
    return pipeline_->IsIgnored(eventCode);
}

// Every report except the device-info record passes here. A dropped record is counted and wakes
// nobody.
void WLogClient::Queue(LogSendStrategy strategy, std::string json) {
    if (!(*strategies_)[strategy].Enqueue(std::move(json))) {
        // Full: the record is given up, and the statistics say so.
        statistics_->Increase(static_cast<int>(strategy), StatisticCounter::DropData);
        return;
    }
    // Only the report that turns the flag from false to true wakes the thread; others in the same
    // burst rely on that wake. UpdateService clears the flag before it drains the queues, so a
    // text is either seen by that pass or causes another.
    if (!wakePending_.exchange(true, std::memory_order_seq_cst) && coreThread_) coreThread_->Wake();
}

void WLogClient::Report(std::string_view eventType, std::string_view eventName, std::string_view eventCode,
                        LogSendStrategy strategy, std::string_view type, std::string_view name,
                        std::string_view extra) {
    // This object is built as text and then embedded as a string, so LogEntityJson escapes it once
    // more. A quote inside `extra` is therefore escaped twice in the finished record, and a reader
    // has to parse twice.
    std::string eventValue;
    eventValue.reserve(48 + type.size() + name.size() + extra.size() * 5 / 4);
    eventValue += "{\"event_info\":{";
    AppendMember(eventValue, "type", type, true);
    AppendMember(eventValue, "name", name);
    AppendMember(eventValue, "extra", extra);
    eventValue += "}}";
    // Holding the pointer keeps the string valid until the record is built, even if Init replaces
    // the code now.
    const std::shared_ptr<const std::string> gameCd = gameCd_.load(std::memory_order_acquire);
    Queue(strategy, LogEntityJson(eventType, eventName, eventCode, NowNs(), *gameCd, eventValue));
}

// The three Send functions queue the text as given, without parsing it; the caller must pass a
// complete record.
void WLogClient::SendEvent(std::string json) {
    Current().Queue(LogSendStrategy::Send, std::move(json));
}
void WLogClient::SendCacheEvent(std::string json) {
    Current().Queue(LogSendStrategy::CacheSend, std::move(json));
}
void WLogClient::SendFlexibleEvent(std::string json) {
    Current().Queue(LogSendStrategy::Flexible, std::move(json));
}

void WLogClient::ReportInfo(std::string_view type, std::string_view name, std::string_view extra) {
    Current().Report(kInfo.type, kInfo.name, kInfo.code, kInfo.strategy, type, name, extra);
}
void WLogClient::ReportWarning(std::string_view type, std::string_view name, std::string_view extra) {
    Current().Report(kWarning.type, kWarning.name, kWarning.code, kWarning.strategy, type, name, extra);
}
void WLogClient::ReportError(std::string_view type, std::string_view name, std::string_view extra) {
    Current().Report(kError.type, kError.name, kError.code, kError.strategy, type, name, extra);
}
void WLogClient::ReportFatal(std::string_view type, std::string_view name, std::string_view extra) {
    Current().Report(kFatal.type, kFatal.name, kFatal.code, kFatal.strategy, type, name, extra);
}

void WLogClient::ReportErrorWithCode(std::string_view type, std::string_view name, std::string_view code,
                                     std::string_view extra) {
    // Code and message travel as JSON inside `extra`: code "12" with extra "x" gives
    // {"errorCode":"12","message":"x"}.
    std::string withCode = "{";
    AppendMember(withCode, "errorCode", code, true);
    AppendMember(withCode, "message", extra);
    withCode.push_back('}');
    ReportError(type, name, withCode);
}

void WLogClient::ReportEvent(std::string_view eventType, std::string_view eventName,
                             std::string_view eventCode, std::string_view json) {
    // Parsed as a map: the caller learns of a text that is no object, and nothing is queued.
    const auto eventInfo = QVUtility::Json::ToObject<QVFramework::JsonDictionary>(json);
    // Written anew from the parsed map, so event_info holds a well-formed object whatever the
    // spacing of the caller's text.
    std::string eventValue = "{\"event_info\":";
    eventValue += QVUtility::Json::ToJson(eventInfo);
    eventValue += "}";
    WLogClient& client = Current();
    client.Queue(LogSendStrategy::Send,
                 LogEntityJson(eventType, eventName, eventCode, NowNs(), client.GameCd(), eventValue));
}

void WLogClient::SetHotUpdateVersion(std::string_view version) {
    Current().records_->SetHotUpdateVersion(version);
}

void WLogClient::UpdateBundleId(std::string_view bundleId) {
    // Changes only the id in the user record; InitInfo's BundleID, which ApplyFilter compares,
    // stays as Init set it.
    Current().records_->Update([&](InitInfo& info) { info.UserInfo.bundle_id = std::string(bundleId); });
}

// ---- Init ----

std::optional<std::string> WLogClient::Call(std::string_view action) const {
    // Without an SDK function there is no answer, and the callers choose their own default.
    if (!callFunction_) return std::nullopt;
    return callFunction_(action, "");
}

void WLogClient::Init(std::string_view gameCd, std::string_view bundleID, std::string_view version,
                      std::string_view channel, bool sandbox, const DeviceInfo* deviceInfo,
                      CallFunction sdkCallFunction, std::function<void()> onComplete) {
    // Checked before anything changes, so a failed call can be repeated.
    if (deviceInfo == nullptr) throw std::invalid_argument("Value cannot be null. (Parameter 'deviceInfo')");
    // Set once the filter request has ended, whether well or badly. A call after that changes
    // nothing and just runs its callback.
    if (initialized_) {
        if (onComplete) onComplete();
        return;
    }
    (void)version;  // the records took the application version at construction
    // Early enough to replace the test address, as Update starts no upload before initialized_ is
    // set.
    if (!sandbox) strategies_->SetUrl(UploadUrl(WLogClientSettings::Current().uploadUrlProduction));
    WLogClientAndroidImpl::SetupAndroidLogImpl();
    callFunction_ = std::move(sdkCallFunction);
    // Swaps in a whole new string; a report that loaded the old pointer finishes with the old
    // code.
    gameCd_.store(std::make_shared<const std::string>(gameCd), std::memory_order_release);
    records_->Update([&](InitInfo& info) {
        info.GameCd = std::string(gameCd);
        info.BundleID = std::string(bundleID);
        info.Channel = std::string(channel);
    });
    records_->SetClientSessionId(ClientSessionID());
    const std::string subPackage = Call("Event_getChannelId").value_or("");
    // Only the exact text "true" gives 1; no answer, "True" or "1" gives 0.
    const int emulator = Call("Utils_isEmulator").value_or("false") == "true" ? 1 : 0;
    records_->SetDeviceInfo(*deviceInfo);
    records_->Update([&](InitInfo& info) {
        info.UserInfo.sub_package = subPackage;
        info.SimpleUserInfo.bundle_id = std::string(bundleID);
        info.UserInfo.bundle_id = std::string(bundleID);
    });
    records_->SetEmulatorFlag(emulator);
    // Has to precede the reset, or the report would carry only zeros.
    SendStatistic();
    statistics_->Reset();
    // Follows the record updates above, because it sends a snapshot of them.
    SendDeviceInfoEntity();
    engine::Prefs::SetString(kClientSessionIdKey, ClientSessionID());
    engine::Prefs::Save();
    RequestFilterConfig(sandbox, std::move(onComplete));
}

void WLogClient::SendStatistic() {
    // Goes out as an ordinary info report, so a full Flexible queue can drop it like any other.
    ReportInfo("sdk_info", "", statistics_->ToJson());
}

void WLogClient::SendDeviceInfoEntity() {
    // A copy taken once, so the device data, user data and game code in the record belong
    // together.
    const InitInfo info = records_->Snapshot();
    DeviceInfoEventValue value{info.DeviceInfo, info.SimpleUserInfo};
    TableEntity entity;
    entity.event_code = DeviceInfoBiID;
    entity.event_type = "event";
    entity.event_name = "sdk_init";
    entity.game_cd = info.GameCd;
    // The moment the session id was made, not the time of this call.
    entity.create_ts = initTime_;
    entity.Category = static_cast<int>(LogSendStrategy::DeviceInit);
    entity.event_value = QVUtility::Json::ToJson(value);
    (*strategies_)[LogSendStrategy::DeviceInit].EnqueueUncapped(entity.ToJson());
    // Wakes the thread whatever the flag held before, unlike Queue.
    wakePending_.exchange(true, std::memory_order_acq_rel);
    if (coreThread_) coreThread_->Wake();
}

void WLogClient::RequestFilterConfig(bool sandbox, std::function<void()> onComplete) {
    const std::string url = WLogClientSettings::Current().configHost +
                            (sandbox ? "/log_config/switch_dev.json" : "/log_config/switch_prd.json");
    filterRequest_ = engine::WebRequest::Get(url);
    // The request is a member: destroying the client aborts it, and the completion never runs.
    filterRequest_.SetOnComplete(
        [this, onComplete = std::move(onComplete)](const engine::WebResponse& response) {
            // The filter is in place before initialized_ opens Update, and the caller's callback
            // comes last, so it finds the client ready.
            ApplyFilter(response);
            initialized_ = true;
            if (onComplete) onComplete();
        });
    if (!filterRequest_.Send() && filterRequest_.IsDone()) {
        // No frame loop: the request was done at once with its failure and its completion will not come.
        ApplyFilter(filterRequest_.Response());
        initialized_ = true;
    }
}

void WLogClient::ApplyFilter(const engine::WebResponse& response) {
    // Emptied first, so a failed or unusable reply leaves no event code ignored.
    pipeline_->SetIgnoreEventCodes({});
    if (response.result != engine::WebResult::Success) {
        engine::Log::Error("[WLogClient] RequestFilterConfig failed: " + response.error);
        return;
    }
    try {
        const QVFramework::JsonValue tree = QVFramework::JsonDictionaryParser::Parse(response.body);
        const auto* root = tree.Get<QVFramework::JsonDictionary>();
        // Both throws end in the catch below: a malformed reply is logged and does not stop Init
        // from completing.
        if (root == nullptr) throw std::runtime_error("the reply is no JSON object");
        const QVFramework::JsonValue* game = root->Find(GameCd());
        const auto* codes = game != nullptr ? game->Get<QVFramework::JsonDictionary>() : nullptr;
        if (codes == nullptr) throw std::runtime_error("no object for the game code " + GameCd());
        const std::string bundleId = records_->Snapshot().BundleID;
        std::unordered_set<std::string> ignored;
        // Collects the event codes whose list names "*" or this bundle id. With bundle id "b",
        // {"E1":["*"],"E2":["a"],"E3":["a","b"]} gives E1 and E3.
        for (const auto& entry : *codes) {
            const auto* list = entry.value.Get<QVFramework::JsonList>();
            // An entry that is no list is skipped and the others still apply.
            if (list == nullptr) continue;
            for (const auto& element : *list) {
                const auto* text = element.Get<std::string>();
                if (text != nullptr && (*text == "*" || *text == bundleId)) {
                    ignored.insert(entry.key);
                    break;
                }
            }
        }
        pipeline_->SetIgnoreEventCodes(std::move(ignored));
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[WLogClient] RequestFilterConfig ex:") + e.what());
    }
}

// ---- crash hook ----

void WLogClient::OnLogMessageReceived(std::string_view condition, std::string_view stackTrace, int type) {
    // Errors and warnings stop here, so the messages this client logs itself at those levels do
    // not turn into new reports. The call runs with the hook gate held shared, which makes Release
    // wait for it.
    if (type != static_cast<int>(engine::LogType::Exception) &&
        type != static_cast<int>(engine::LogType::Assert))
        return;
    std::string extra = "{";
    AppendMember(extra, "Condition", condition, true);
    AppendMember(extra, "StackTrace", stackTrace);
    // Appended by hand because Type is a bare number, while AppendMember would quote it.
    extra += ",\"Type\":" + std::to_string(type) + "}";
    Report(kFatal.type, kFatal.name, kFatal.code, kFatal.strategy, WLogClientSettings::Current().crashTag, "",
           extra);
}

// ---- user and extend records ----

void WLogClient::SetUserInfo(UserInfo userInfo) {
    records_->SetUserInfo(std::move(userInfo));
}

void WLogClient::UpdateUserInfo(std::string_view lv, std::string_view vip, std::string_view sessionId) {
    records_->UpdateUserInfo(lv, vip, sessionId);
}

bool WLogClient::UpdateExtendJson(std::string_view json) {
    return records_->UpdateExtendJson(json);
}

void WLogClient::UpdateExtendInfo(const QVFramework::JsonDictionary& map, bool ignoreSave) {
    records_->UpdateExtendInfo(map, ignoreSave);
}

std::string WLogClient::GetExtendDataJson() const {
    return records_->GetExtendDataJson();
}

void WLogClient::OnSaveStatisticData() {
    statistics_->Save();
}

// ---- per-frame step ----

void WLogClient::Update(float /*elapseSeconds*/, float realElapseSeconds) {
    // Until the filter request has ended there are no signal questions, timed saves or uploads;
    // reports are still queued and stored.
    if (!initialized_) return;
    getDataTimer_ += realElapseSeconds;
    records_->SetNetType(static_cast<int>(engine::Internet::Reachability()));
    if (getDataTimer_ > 5.0f) {
        // Reset before asking, so a missing or empty answer also waits the full interval for the
        // next question.
        getDataTimer_ = 0.0f;
        if (const auto answer = Call("Utils_netSignal"); answer && !answer->empty())
            records_->ApplySignalData(*answer);  // unreadable answers are ignored
    }
    saveTimer_ += realElapseSeconds;
    if (saveTimer_ > 10.0f) {
        saveTimer_ = 0.0f;
        // Costs little when nothing was counted, since Save returns at once without the dirty
        // mark.
        statistics_->Save();
    }
    // Called each frame rather than on a timer, because the uploader itself decides whether a
    // record may go out now.
    uploader_->SendMessageToBi();
}

void WLogClient::Debug(std::string_view message) {
    engine::Log::Info(message);
}
void WLogClient::Warning(std::string_view message) {
    engine::Log::Warning(message);
}
void WLogClient::Error(std::string_view message) {
    engine::Log::Error(message);
}

}  // namespace QV::Log
