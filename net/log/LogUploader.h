#pragma once
// The upload step of the log client, on the main thread: sends the head of the sending queue as a signed
// form POST through QVUtility::Http and hands the outcome to the service step. At most one record is in
// flight across all strategies; failures and unusable replies back off, capped by log.maxBackoffSeconds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/log/LogUploadQueues.h"

namespace engine {
class PackageSettings;
}

namespace QV::Log {

class StatisticData;
class StrategyTable;

struct LogUploadSettings {
    static constexpr std::string_view kMaxBackoffSetting = "log.maxBackoffSeconds";
    // The MD5Tick signing text shared with the log service; installed by Load, never kept or logged here.
    static constexpr std::string_view kSigningTextSetting = "log.signingText";

    int maxBackoffSeconds = 600;

    // Reads both keys of the package settings; a missing key leaves its value. False (error naming the
    // setting, never its value) for a back-off that is no whole number from 5 to 86400, or a signing text
    // that is not 34 printable ASCII characters; nothing changes then.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static LogUploadSettings Current();
    static void Set(LogUploadSettings settings);
    // Back to the defaults (tests); the signing text stays where Load installed it.
    static void Clear();
};

class LogUploader {
  public:
    using UtcClock = std::function<std::chrono::system_clock::time_point()>;

    // References only, kept alive by the log client. `gameCd` gives the current game code; `wake` sets the
    // core thread's wake signal.
    LogUploader(StrategyTable& strategies, LogUploadQueues& queues, std::function<std::string()> gameCd,
                std::function<void()> wake);
    ~LogUploader();
    LogUploader(const LogUploader&) = delete;
    LogUploader& operator=(const LogUploader&) = delete;

    // Tests drive time by hand; empty restores the system clock.
    void SetClock(UtcClock clock);

    // Once per frame after Init: sends the head record when the internet is reachable, nothing is in flight,
    // the back-off has passed and no strategy still has a record being finished.
    void SendMessageToBi();

    // The outcome of the request in flight, as the adapter delivers it on the main thread.
    void PostFinished(int status, const std::string& text, const std::string& error);
    // Appends the outcome to the finished uploads and wakes the core thread.
    void OnWebRequestPostComplete(const RequestIdentifier& identifier);

    bool InFlight() const { return httpRequest_ != nullptr; }
    // The UTC time before which no upload starts.
    std::chrono::system_clock::time_point RetryTime() const { return reTime_; }
    int CdTimeSeconds() const { return cdTime_; }

    // "X-Wlog-Date": seconds since 1970 rounded half to even, at least four digits.
    static std::string DateText(std::chrono::system_clock::time_point utc);

  private:
    std::chrono::system_clock::time_point Now() const;
    bool Post(const std::string& url, const std::string& form, const RequestIdentifier& identifier);
    void Backoff();

    StrategyTable& strategies_;
    LogUploadQueues& queues_;
    std::function<std::string()> gameCd_;
    std::function<void()> wake_;
    UtcClock clock_;

    // Main thread only.
    std::shared_ptr<void> httpRequest_;
    RequestIdentifier requestIdentifier_;
    std::chrono::system_clock::time_point reTime_{};
    int cdTime_ = 5;
    bool signingErrorLogged_ = false;
    // Set while this uploader lives; a completion arriving after its destruction finds it cleared.
    std::shared_ptr<LogUploader*> self_;
};

}  // namespace QV::Log
