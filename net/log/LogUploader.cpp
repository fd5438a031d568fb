/*
 * Posts the record at the head of the sending queue, one at a time, and turns each result into an
 * outcome for the service step. SendMessageToBi decides whether a send may start, Post signs and
 * starts it, and PostFinished classifies the reply, sets the earliest time of the next attempt and
 * hands the outcome over through CompletedTask. Records are never removed here: the head stays in
 * place until the service step has applied the outcome. The strategy's current record marks that
 * interval and holds back further sends.
 */
#include "net/log/LogUploader.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"
#include "engine/core/Log.h"
#include "engine/native/Internet.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/detail/PeerInput.h"
#include "net/log/Strategy.h"
#include "net/log/TableEntity.h"

namespace QV::Log {

namespace {

using QVFramework::QVUtility;

// Serves as the growth of the wait per failure, the value after a usable reply, and the smallest
// maximum the settings accept.
constexpr int kBackoffStepSeconds = 5;
constexpr int kMaxBackoffLimitSeconds = 86400;

engine::SettingsStore<LogUploadSettings>& SettingsStore() {
    // The store is never deleted, so calls made while the process is shutting down still find it.
    static auto* store = new engine::SettingsStore<LogUploadSettings>();
    return *store;
}

// Bytes above 0x7E fail whether char is signed or not: as negative values they miss the lower
// bound, otherwise the upper one.
bool IsSigningText(std::string_view text) {
    return text.size() == 34 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

const char* LogErrorCodeName(int64_t code) {
    switch (static_cast<LogErrorCode>(code)) {
        case LogErrorCode::Ok:
            return "Ok";
        case LogErrorCode::InternalError:
            return "InternalError";
        case LogErrorCode::InvalidParameters:
            return "InvalidParameters";
        case LogErrorCode::AccessDenied:
            return "AccessDenied";
        case LogErrorCode::ExceedMaxDataSizeLimit:
            return "ExceedMaxDataSizeLimit";
    }
    return "";
}

// All strategies are checked, not just the head's, because they share one sending queue.
bool NoStrategyIsFinishing(StrategyTable& strategies) {
    for (Strategy& strategy : strategies) {
        if (strategy.CurrentEntity()) return false;
    }
    return true;
}

}  // namespace

// Both values are read before either is applied, so a rejected setting returns false and leaves
// the backoff limit and the signing text as they were. Without a signing text in the settings, the
// one already set remains.
bool LogUploadSettings::Load(const engine::PackageSettings& settings, std::string* error) {
    LogUploadSettings next = Current();
    if (!settings.ReadInt(kMaxBackoffSetting, next.maxBackoffSeconds, kBackoffStepSeconds,
                          kMaxBackoffLimitSeconds, error))
        return false;
    std::string signingText;
    if (!settings.ReadString(kSigningTextSetting, signingText,
                             {"34 printable ASCII characters", &IsSigningText}, error))
        return false;
    if (settings.Has(kSigningTextSetting)) QVUtility::SetSigningText(signingText);
    Set(next);
    return true;
}

LogUploadSettings LogUploadSettings::Current() {
    return SettingsStore().Get();
}

void LogUploadSettings::Set(LogUploadSettings settings) {
    SettingsStore().Set(settings);
}

// Only the stored settings return to their defaults; a signing text handed to QVUtility stays set.
void LogUploadSettings::Clear() {
    Set({});
}

LogUploader::LogUploader(StrategyTable& strategies, LogUploadQueues& queues,
                         std::function<std::string()> gameCd, std::function<void()> wake)
    : strategies_(strategies),
      queues_(queues),
      gameCd_(std::move(gameCd)),
      wake_(std::move(wake)),
      self_(std::make_shared<LogUploader*>(this)) {}

// Completion callbacks reach the uploader through this pointer, so one that arrives after
// destruction finds it null or expired and does nothing.
LogUploader::~LogUploader() {
    *self_ = nullptr;
}

void LogUploader::SetClock(UtcClock clock) {
    clock_ = std::move(clock);
}

std::chrono::system_clock::time_point LogUploader::Now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::string LogUploader::DateText(std::chrono::system_clock::time_point utc) {
    std::string text = std::to_string(QVUtility::GetGameTime(QVUtility::TicksType::S, utc));
    // Pads with zeros on the left to at least four characters: 7 becomes 0007, while longer
    // numbers stay unchanged.
    if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
    return text;
}

void LogUploader::SendMessageToBi() {
    if (queues_.SendingQueue.Empty()) return;
    if (engine::Internet::Reachability() == engine::InternetReachability::NotReachable) return;
    if (InFlight() || Now() < reTime_) return;
    // Between the end of a request and the service step applying its outcome, nothing is in flight
    // but the sent record is still at the head. This check keeps it from being posted again.
    if (!NoStrategyIsFinishing(strategies_)) return;

    const std::optional<TableEntity> head = queues_.SendingQueue.Front();
    if (!head) return;
    Strategy* strategy = strategies_.Get(head->Category);
    if (strategy == nullptr) return;

    std::optional<BIDataEntity> form;
    try {
        form = BIDataEntity::FromStoredRecord(head->event_value);
        form->game_cd = gameCd_();
    } catch (const std::exception& e) {
        // The ID, not the text: a record carries device identifiers.
        engine::Log::Error(QVUtility::Format("value {0} exception {1}", head->ID, e.what()));
    }
    // An unreadable record sets the last field, ForceDeleteSql. The service step tests that before
    // the error code, so the success code given here does not count the record as sent.
    const RequestIdentifier identifier{head->Category, head->ID, kPostDataSuccess, !form.has_value()};
    if (!form) {
        // Set before the outcome is queued: the core thread may apply it at once, and a current
        // record set after that clearing would block all later sends.
        strategy->SetCurrentEntity(*head);
        OnWebRequestPostComplete(identifier);
        return;
    }
    // The current record is set only once the request can go: an unsigned upload leaves nothing behind.
    Post(strategy->Url(), form->ToJson(), identifier);
}

bool LogUploader::Post(const std::string& url, const std::string& form, const RequestIdentifier& identifier) {
    if (InFlight()) {
        engine::Log::Warning("Have a request sending");
        return false;
    }
    // Taken once, because the signature is computed from the same text that goes out in
    // X-Wlog-Date; two clock readings could differ.
    const std::string date = DateText(Now());
    QVUtility::Http::Header header;
    try {
        header["Authorization"] = QVUtility::MD5Tick(date);
    } catch (const std::exception& e) {
        // Logged for the first failure only, since the record stays at the head and each later
        // attempt would fail the same way. No backoff is set and no outcome is queued.
        if (!signingErrorLogged_) engine::Log::Error(std::string("[WLogClient] no upload: ") + e.what());
        signingErrorLogged_ = true;
        return false;
    }
    header["Content-Type"] = "application/x-www-form-urlencoded";
    header["X-Wlog-Date"] = date;

    // The category must have a strategy, which SendMessageToBi has checked. This and the next two
    // assignments come before the send because its callback may run inside the call and uses them.
    strategies_.Get(identifier.Category)->SetCurrentEntity(queues_.SendingQueue.Front());
    requestIdentifier_ = identifier;
    httpRequest_ = std::make_shared<int>(0);  // in flight until PostFinished, even if it runs at once
    // If the callback has already run, httpRequest_ no longer equals this copy, so a missing
    // handle is not reported as a second outcome for the same upload.
    const std::shared_ptr<void> marker = httpRequest_;
    std::weak_ptr<LogUploader*> self = self_;
    auto handle = QVUtility::Http::SendUrlEncodedRequest(
        QVFramework::HTTPMethods::Post, url, std::move(header), form,
        [self](int status, const std::string& text, const std::string& error) {
            if (auto alive = self.lock(); alive && *alive) (*alive)->PostFinished(status, text, error);
        });
    if (!handle) {
        // No adapter installed (logged by the front end): a failure like no response, so the record waits.
        if (httpRequest_ == marker) PostFinished(static_cast<int>(kNetworkError), {}, {});
    }
    return true;
}

void LogUploader::Backoff() {
    const int maxWait = LogUploadSettings::Current().maxBackoffSeconds;
    // The wait grows by a fixed step up to the maximum. After a usable reply left it at 5,
    // failures wait 10, 15 and 20 seconds; with a maximum of 12 they wait 10, then 12.
    cdTime_ = std::min(cdTime_ + kBackoffStepSeconds, maxWait);
    reTime_ = Now() + std::chrono::seconds(cdTime_);
}

void LogUploader::PostFinished(int status, const std::string& text, const std::string& /*error*/) {
    int64_t outcome = status;
    // Only status 0 leads to reading the reply; any other status, such as 503 or the -1 of a
    // missing adapter, becomes the outcome itself.
    if (status != 0) {
        Backoff();
    } else {
        const std::optional<QVFramework::JsonDictionary> reply = WNet::detail::ParsePeerObject(text);
        if (!reply) {
            engine::Log::Error("InitMsgComplete ipAddressDic is null");
            outcome = kParseRspFailed;
        } else {
            const std::optional<int64_t> code = WNet::detail::Int64Member(*reply, "error_code");
            // A missing error_code or one outside the known set, such as 105, becomes
            // kParseRspFailed, so the record is not taken as accepted or refused.
            const bool known = code && (*code == 0 || (*code >= 101 && *code <= 104));
            outcome = known ? *code : kParseRspFailed;
            if (known && outcome != 0) {
                const char* name = LogErrorCodeName(outcome);
                engine::Log::Error(
                    QVUtility::Format("error:{0} {1}:{2}", WNet::detail::PeerText(text), name, name));
            }
        }
        if (outcome == kParseRspFailed) {
            // An unusable reply waits like a failure: retrying at once would hammer a broken service.
            Backoff();
        } else {
            // A refusal such as 102 also ends the waiting: the service has answered, and the next
            // record may go at once.
            cdTime_ = kBackoffStepSeconds;
            reTime_ = Now();
        }
    }
    requestIdentifier_.ErrorCode = outcome;
    // Cleared before the outcome is reported, so that a send triggered by the wake call is not
    // turned away as still in flight.
    httpRequest_.reset();
    OnWebRequestPostComplete(requestIdentifier_);
}

void LogUploader::OnWebRequestPostComplete(const RequestIdentifier& identifier) {
    // Queued before the wake call, so the woken thread finds the outcome waiting.
    queues_.CompletedTask.Push(identifier);
    if (wake_) wake_();
}

}  // namespace QV::Log
