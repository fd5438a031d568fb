/*
 * Changes to the records run under one non-recursive mutex; incoming texts are parsed before it is
 * taken, and the preferences are written after it is released. A text that fails to parse
 * therefore leaves the records as they were, and a thread taking a snapshot does not wait for
 * storage. The setters that persist build their JSON while still holding the lock, so each saved
 * text shows one consistent state. Restore feeds those saved texts back in. The client session id
 * is held apart from the user record and stamped into it again whenever that record is replaced or
 * updated.
 */
#include "net/log/LogRecords.h"

#include <exception>
#include <utility>

#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityJson.h"

namespace QV::Log {

using QVFramework::JsonDictionary;
using QVFramework::QVUtility;

InitInfo LogRecords::Snapshot() const {
    std::lock_guard lock(mutex_);
    return initInfo_;
}

std::string LogRecords::GameCd() const {
    std::lock_guard lock(mutex_);
    return initInfo_.GameCd;
}

std::string LogRecords::ClientSessionId() const {
    std::lock_guard lock(mutex_);
    return clientSessionId_;
}

void LogRecords::Restore() {
    const std::string userText = engine::Prefs::GetString(kUserInfoKey, "");
    const std::string extendText = engine::Prefs::GetString(kExtendInfoKey, "");
    if (!userText.empty()) {
        try {
            const auto saved = QVUtility::Json::ToObject<UserInfo>(userText);
            std::lock_guard lock(mutex_);
            // Only these four fields are taken over, so a session_id, platform or sub_package in
            // the saved text cannot replace the current ones.
            initInfo_.UserInfo.account = saved.account;
            initInfo_.UserInfo.user_id = saved.user_id;
            initInfo_.UserInfo.vip = saved.vip;
            initInfo_.UserInfo.lv = saved.lv;
        } catch (const std::exception&) {
            // unreadable: the record keeps its fresh values
        }
    }
    if (!extendText.empty()) {
        try {
            const auto saved = QVUtility::Json::ToObject<JsonDictionary>(extendText);
            // This must finish before the lock below is taken, because UpdateExtendInfo locks the
            // same mutex, which a thread may not lock twice. With true it merges the keys and
            // returns before touching extend, so extend is set separately here.
            UpdateExtendInfo(saved, true);
            // Only a readable text becomes the device record's extend.
            std::lock_guard lock(mutex_);
            initInfo_.DeviceInfo.extend = extendText;
        } catch (const std::exception&) {
        }
    }
}

void LogRecords::SetClientSessionId(std::string_view sessionId) {
    std::lock_guard lock(mutex_);
    clientSessionId_ = std::string(sessionId);
    initInfo_.UserInfo.session_id = clientSessionId_;
    initInfo_.SimpleUserInfo.session_id = clientSessionId_;
}

void LogRecords::SetUserInfo(UserInfo userInfo) {
    std::string json;
    {
        std::lock_guard lock(mutex_);
        // Moving out of the old record works only because the whole record is overwritten just
        // below; after that assignment the two values would be lost. A platform or sub_package set
        // by the caller is discarded.
        userInfo.platform = std::move(initInfo_.UserInfo.platform);
        userInfo.sub_package = std::move(initInfo_.UserInfo.sub_package);
        userInfo.session_id = clientSessionId_;
        initInfo_.UserInfo = std::move(userInfo);
        json = QVUtility::Json::ToJson(initInfo_.UserInfo);
    }
    SaveText(kUserInfoKey, json);
}

void LogRecords::UpdateUserInfo(std::string_view lv, std::string_view vip, std::string_view sessionId) {
    (void)sessionId;  // records always carry the client session id
    std::string json;
    {
        std::lock_guard lock(mutex_);
        initInfo_.UserInfo.lv = std::string(lv);
        initInfo_.UserInfo.vip = std::string(vip);
        initInfo_.UserInfo.session_id = clientSessionId_;
        json = QVUtility::Json::ToJson(initInfo_.UserInfo);
    }
    SaveText(kUserInfoKey, json);
}

void LogRecords::UpdateExtendInfo(const JsonDictionary& map, bool ignoreSave) {
    std::string json;
    {
        std::lock_guard lock(mutex_);
        // Keys are overwritten or added, never removed: a map holding a=1 that receives a=2 and
        // b=3 ends as a=2, b=3.
        for (const auto& entry : map) extendDataMap_.Set(entry.key, entry.value);
        if (ignoreSave) return;
        json = QVUtility::Json::ToJson(extendDataMap_);
        initInfo_.DeviceInfo.extend = json;
    }
    SaveText(kExtendInfoKey, json);
}

bool LogRecords::UpdateExtendJson(std::string_view json) {
    JsonDictionary map;
    try {
        // Parsing into a local map means a bad text stops here, before any key is merged or saved.
        map = QVUtility::Json::ToObject<JsonDictionary>(json);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[WLogClient] UpdateExtendJson ex:") + e.what());
        return false;
    }
    UpdateExtendInfo(map, false);
    return true;
}

std::string LogRecords::GetExtendDataJson() const {
    std::lock_guard lock(mutex_);
    return initInfo_.DeviceInfo.extend;
}

void LogRecords::SetDeviceInfo(const DeviceInfo& deviceInfo) {
    std::lock_guard lock(mutex_);
    // The fields to keep are moved out of the old record into this copy before it takes the old
    // record's place.
    DeviceInfo replacement = deviceInfo;
    replacement.ip.clear();
    replacement.extend = std::move(initInfo_.DeviceInfo.extend);
    replacement.platform = std::move(initInfo_.DeviceInfo.platform);
    initInfo_.DeviceInfo = std::move(replacement);
    // Init receives the caller's record, not the replacement, whose ip has been emptied.
    initInfo_.ExtraDeviceInfo.Init(deviceInfo);
}

// The session and extra device records each hold their own copy of this value, so both change
// under one lock and a snapshot cannot see them disagree. The net type, emulator flag and signal
// setters follow the same rule.
void LogRecords::SetHotUpdateVersion(std::string_view version) {
    std::lock_guard lock(mutex_);
    initInfo_.SessionDeviceInfo.hotupdate_version = std::string(version);
    initInfo_.ExtraDeviceInfo.hotupdate_version = std::string(version);
}

void LogRecords::SetNetType(int netType) {
    std::lock_guard lock(mutex_);
    initInfo_.SessionDeviceInfo.net_type = netType;
    initInfo_.ExtraDeviceInfo.net_type = netType;
}

void LogRecords::SetEmulatorFlag(int flag) {
    std::lock_guard lock(mutex_);
    initInfo_.SessionDeviceInfo.is_pc_emulator = flag;
    initInfo_.ExtraDeviceInfo.is_pc_emulator = flag;
}

bool LogRecords::ApplySignalData(std::string_view json) {
    SignalData signal;
    try {
        signal = QVUtility::Json::ToObject<SignalData>(json);
    } catch (const std::exception&) {
        return false;
    }
    std::lock_guard lock(mutex_);
    initInfo_.SessionDeviceInfo.net_strength = signal.signalStrength;
    initInfo_.ExtraDeviceInfo.net_strength = signal.signalStrength;
    initInfo_.SessionDeviceInfo.tx_bandwidth = signal.upBandWith;
    initInfo_.ExtraDeviceInfo.tx_bandwidth = signal.upBandWith;
    initInfo_.SessionDeviceInfo.rx_bandwidth = signal.downBandWith;
    initInfo_.ExtraDeviceInfo.rx_bandwidth = signal.downBandWith;
    return true;
}

// Callers release mutex_ first, so the write does not block other users of the records.
void LogRecords::SaveText(const char* key, const std::string& text) {
    engine::Prefs::SetString(key, text);
    engine::Prefs::Save();
}

}  // namespace QV::Log
