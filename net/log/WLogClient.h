#pragma once
// The client's event and log recorder: static report entry points for any thread, the session id, the start
// after the platform SDK, the crash hook on the engine log, the event filter and the per-frame step.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/web/WebRequest.h"
#include "frame/foundation/Singleton.h"
#include "frame/root/IStageworkComponent.h"
#include "frame/util/JsonValue.h"
#include "net/log/IThreadService.h"
#include "net/log/InitInfo.h"
#include "net/log/LogSendStrategy.h"

namespace engine {
class PackageSettings;
}

namespace QV::Log {

class DatabaseManager;
class EngQVCoreThread;
class LogPipeline;
class LogUploader;
class LogRecords;
class StatisticData;
class Strategy;
class StrategyTable;

// The crash hook's extra: the engine's log type number (1 assertion, 4 exception).
struct BiEventInfo {
    std::string Condition;
    std::string StackTrace;
    int Type = 0;
};

// Process-wide settings from the package settings; read at construction (endpoints) and by Init.
struct WLogClientSettings {
    static constexpr std::string_view kUploadUrlTest = "log.uploadUrlTest";
    static constexpr std::string_view kUploadUrlProduction = "log.uploadUrlProduction";
    static constexpr std::string_view kConfigHost = "log.configHost";
    static constexpr std::string_view kCrashTag = "log.crashTag";

    std::string uploadUrlTest;        // base address; "/external/push_log_add_ip" is appended
    std::string uploadUrlProduction;  // the same
    std::string configHost;           // base address of "/log_config/switch_*.json"
    std::string crashTag;             // type of the crash hook's fatal records

    // Reads the four texts from the package settings; a missing key leaves the value. False (error naming
    // the setting) for a value that is not a text; nothing changes then.
    static bool Load(const engine::PackageSettings& settings, std::string* error = nullptr);
    static WLogClientSettings Current();
    static void Set(WLogClientSettings settings);
    // Back to the defaults (tests).
    static void Clear();
};

// Shutdown order: Release() removes the log hook, lets the core thread store the texts still pending (at most
// kReleaseFlushTimeout), unregisters from it, stops and joins it, then closes the store. The destructor runs
// Release().
class WLogClient : public QVFramework::Singleton<WLogClient>,
                   public IThreadService,
                   public QVFramework::IStageworkComponent {
  public:
    static constexpr const char* TagPay = "Pay";
    static constexpr const char* TagLogin = "Login";
    static constexpr const char* TagWNet = "WNet";
    static constexpr const char* TagDNS = "DNS";
    static constexpr const char* TagSdk = "sdk_log";
    static constexpr const char* WLogClientModelTag = "[{0}:{1}]";
    static constexpr const char* DeviceInfoBiID = "2100210045";
    static constexpr const char* WsdkInternalBiID = "3300110002";
    static constexpr const char* WLogStatisticBiID = "3300110003";
    static constexpr const char* WLogErrorBiId = "3300110001";
    static constexpr int MaxSendingCacheCount = 10;

    static constexpr const char* kClientSessionIdKey = "ClientSessionID";
    static constexpr const char* kShuMeiIdKey = "ShuMeiID";
    static constexpr const char* kUploadPath = "/external/push_log_add_ip";
    static constexpr const char* kServiceName = "WLogClient";
    static constexpr std::chrono::milliseconds kReleaseFlushTimeout{5000};

    // The SDK's synchronous call (action, argsJson); nullopt when it answers nothing.
    using CallFunction = std::function<std::optional<std::string>(std::string_view, std::string_view)>;

    struct Options {
        std::filesystem::path dbPath;  // empty: persistent data folder + "/QVLog.db"
        std::chrono::milliseconds idleWait{100000};
    };

    // The process instance reads the persistent data folder; call Initialization() after constructing one
    // of your own (Singleton<T>::Instance() does). The last initialised instance receives the static calls.
    WLogClient();
    explicit WLogClient(Options options);
    ~WLogClient() override;

    // Static entry points, any thread. Records go to the current instance (made on first use).
    static void SendEvent(std::string json);
    static void SendCacheEvent(std::string json);
    static void SendFlexibleEvent(std::string json);
    static void ReportInfo(std::string_view type, std::string_view name, std::string_view extra);
    static void ReportWarning(std::string_view type, std::string_view name, std::string_view extra);
    static void ReportError(std::string_view type, std::string_view name, std::string_view extra);
    static void ReportErrorWithCode(std::string_view type, std::string_view name, std::string_view code,
                                    std::string_view extra);
    static void ReportFatal(std::string_view type, std::string_view name, std::string_view extra);
    // Throws StageworkException, queueing nothing, when `json` is no JSON object.
    static void ReportEvent(std::string_view eventType, std::string_view eventName,
                            std::string_view eventCode, std::string_view json);
    static std::string GetClientSessionID();
    static void SetHotUpdateVersion(std::string_view version);
    static void UpdateBundleId(std::string_view bundleId);
    static WLogClient& CreateWLogClient();

    // The session id: MD5Hash of seed + milliseconds since 1970 + a random int, joined.
    static std::string MakeSessionId(std::string_view seed, int64_t epochMs, int random);
    static std::string NewGuid();

    // Main thread. Throws std::invalid_argument naming "deviceInfo" when it is null. `onComplete` runs once
    // the filter request has finished (at once when already initialised).
    void Init(std::string_view gameCd, std::string_view bundleID, std::string_view version,
              std::string_view channel, bool sandbox, const DeviceInfo* deviceInfo,
              CallFunction sdkCallFunction, std::function<void()> onComplete = {});
    bool Initialized() const { return initialized_; }

    const std::string& ClientSessionID();
    // The init record's game code, set by the SDK start before Init runs.
    void SetInitInfoGameCd(std::string_view gameCd);
    void SetUserInfo(UserInfo userInfo);
    void UpdateUserInfo(std::string_view lv, std::string_view vip, std::string_view sessionId);
    bool UpdateExtendJson(std::string_view json);
    void UpdateExtendInfo(const QVFramework::JsonDictionary& map, bool ignoreSave);
    std::string GetExtendDataJson() const;
    void OnSaveStatisticData();

    // IStageworkComponent, main thread.
    void Update(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    // Core thread.
    bool UpdateService() override;

    void Initialization() override;
    void Release() override;

    // Null for a number without a strategy.
    Strategy* GetStrategy(int category);
    LogPipeline& Pipeline() { return *pipeline_; }
    LogUploader& Uploader() { return *uploader_; }
    LogRecords& Records() { return *records_; }
    StatisticData& Statistics() { return *statistics_; }
    bool IsIgnored(std::string_view eventCode) const;
    std::string GameCd() const;

    // Any thread but the core thread: waits until every text queued before the call has been stored (or
    // given up) by a pass of the core thread. It does not wake the thread: the reports' own wake-ups must
    // start the passes. False on time-out, and once released.
    bool WaitForStored(std::chrono::milliseconds timeout);

    // Console forwarders.
    static void Debug(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);

    // The instance the static entry points reach: the last initialised one, else the process instance.
    static WLogClient& Current();

  private:
    void Queue(LogSendStrategy strategy, std::string json);
    void Report(std::string_view eventType, std::string_view eventName, std::string_view eventCode,
                LogSendStrategy strategy, std::string_view type, std::string_view name,
                std::string_view extra);
    void SendStatistic();
    void SendDeviceInfoEntity();
    void RequestFilterConfig(bool sandbox, std::function<void()> onComplete);
    void ApplyFilter(const engine::WebResponse& response);
    void OnLogMessageReceived(std::string_view condition, std::string_view stackTrace, int type);
    std::optional<std::string> Call(std::string_view action) const;
    bool WaitForStoredPass(std::chrono::milliseconds timeout);
    bool NoTextPending();

    Options options_;
    std::unique_ptr<StrategyTable> strategies_;
    std::unique_ptr<LogRecords> records_;
    std::unique_ptr<StatisticData> statistics_;
    std::unique_ptr<DatabaseManager> store_;
    std::unique_ptr<LogPipeline> pipeline_;
    std::unique_ptr<LogUploader> uploader_;  // main thread: the upload step
    std::unique_ptr<EngQVCoreThread> coreThread_;

    // Read by every reporting thread without a lock the main thread takes; replaced whole by Init.
    std::atomic<std::shared_ptr<const std::string>> gameCd_;
    // Set by the first report after a pass started; only that report wakes the core thread. Written only by
    // exchanges, so that the pass's clearing exchange acquires the texts of every report it absorbed.
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> released_{false};
    // Passes of the service step, for WaitForStored.
    std::mutex passMutex_;
    std::condition_variable passDone_;
    uint64_t passesStarted_ = 0;  // guarded by passMutex_
    bool passRunning_ = false;    // guarded by passMutex_
    uint64_t storedPass_ = 0;     // guarded by passMutex_: the last pass that ended with no text pending
    int logHookId_ = 0;
    // The engine calls its log hooks on the logging thread and does not wait for them on removal: the hook
    // reaches the client through this gate, which Release closes under the write lock.
    struct HookGate {
        std::shared_mutex mutex;
        WLogClient* client = nullptr;  // guarded by mutex
    };
    std::shared_ptr<HookGate> hookGate_ = std::make_shared<HookGate>();

    // Main thread.
    std::string clientSessionID_;
    std::string initTime_;
    CallFunction callFunction_;
    bool initialized_ = false;
    float saveTimer_ = 0.0f;
    float getDataTimer_ = 0.0f;
    engine::WebRequest filterRequest_;
};

}  // namespace QV::Log
