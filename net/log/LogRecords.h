#pragma once
// The log client's device, user and session records (InitInfo) and its extend data, behind one lock: the
// main thread changes them, the core thread copies them when it turns a pending text into a row. A row may
// carry values of different moments, never a half-written text.

#include <mutex>
#include <string>
#include <string_view>

#include "frame/util/JsonValue.h"
#include "net/log/InitInfo.h"

namespace QV::Log {

class LogRecords {
  public:
    static constexpr const char* kUserInfoKey = "WLogClient_UserInfoKey";
    static constexpr const char* kExtendInfoKey = "WLogClient_ExtendInfoKey";

    LogRecords() = default;
    LogRecords(const LogRecords&) = delete;
    LogRecords& operator=(const LogRecords&) = delete;

    // Any thread: copies taken under the lock.
    InitInfo Snapshot() const;
    std::string GameCd() const;
    std::string ClientSessionId() const;

    // Any thread: `change` runs under the lock, so it must not call back into these records. For the
    // plain field changes (game code, bundle ids, channel, platform); the rules below have their own calls.
    template <typename Change>
    void Update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(initInfo_);
    }

    // At construction: the saved user record gives account, user_id, vip and lv; the saved extend map is
    // merged (not saved again) and its text becomes the device record's extend. Unreadable texts are
    // ignored.
    void Restore();
    // The id every user record carries from now on (user and simple user records).
    void SetClientSessionId(std::string_view sessionId);

    // Replaces the user record, keeping the previous platform and sub_package and the client session id,
    // and saves it under "WLogClient_UserInfoKey".
    void SetUserInfo(UserInfo userInfo);
    // Sets lv and vip and saves the record; session_id stays the client session id whatever is given.
    void UpdateUserInfo(std::string_view lv, std::string_view vip, std::string_view sessionId);
    // Sets or adds each key of `map`. Unless ignoreSave, the device record's extend becomes the JSON of the
    // whole map, which is saved under "WLogClient_ExtendInfoKey".
    void UpdateExtendInfo(const QVFramework::JsonDictionary& map, bool ignoreSave);
    // The same with a JSON object text, saved; false (logged) when the text is no JSON object.
    bool UpdateExtendJson(std::string_view json);
    // The device record's extend text.
    std::string GetExtendDataJson() const;

    // Init: the device record from the platform bridge replaces the old one with ip emptied and the old
    // extend and platform kept; the extra device record copies its device fields from it.
    void SetDeviceInfo(const DeviceInfo& deviceInfo);
    // hotupdate_version of the session and extra device records.
    void SetHotUpdateVersion(std::string_view version);
    // net_type of the session and extra device records: 0 not reachable, 1 carrier data, 2 local network.
    void SetNetType(int netType);
    // is_pc_emulator of the session and extra device records.
    void SetEmulatorFlag(int flag);
    // The SDK's "Utils_netSignal" answer: net_strength, tx_bandwidth (upBandWith) and rx_bandwidth
    // (downBandWith) of the session and extra device records. False, changing nothing, when it is unreadable.
    bool ApplySignalData(std::string_view json);

  private:
    static void SaveText(const char* key, const std::string& text);

    mutable std::mutex mutex_;
    InitInfo initInfo_;                          // guarded by mutex_
    QVFramework::JsonDictionary extendDataMap_;  // guarded by mutex_
    std::string clientSessionId_;                // guarded by mutex_
};

}  // namespace QV::Log
