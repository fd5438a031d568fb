#pragma once
// The device, user and session records that every stored log record carries, and InitInfo, which holds
// one of each. In JSON each field is written under its own name, in declaration order; a text that was
// never set (std::optional without a value) is written as null.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Describe.h"
#include "frame/util/JsonValue.h"

namespace QV::Log {

// The full device record, sent once per start in the device-info record. Filled by the platform bridge.
struct DeviceInfo {
    std::string adid;
    std::string idfv;
    std::string sm_id;
    std::string imei;
    std::string android_id;
    std::string device_token;
    std::string mac_address;
    std::string device_model;
    std::string device_name;
    std::string os_version;
    std::string language;
    std::string network_type;  // decimal text of the SDK's network type number
    std::string appsflyer_id;
    std::string app_version;
    std::string ip;
    std::string oaid;
    std::string extend;  // JSON text of the extend map
    std::string platform;
};

struct UserInfo {
    std::string bundle_id;
    std::string server_id;
    std::string user_id;
    std::string session_id;  // always the client session id
    std::string user_name;
    std::string account;
    std::string lv;
    std::string vip;
    std::string platform;
    std::string sub_package;
};

struct SimpleUserInfo {
    std::string bundle_id;
    std::string session_id;
};

// Joined to every record but errors, fatals and the pass-through codes.
struct SessionDeviceInfo {
    std::optional<std::string> hotupdate_version;
    int32_t net_type = 0;  // internet reachability: 0 none, 1 carrier data, 2 local network
    int32_t net_strength = 0;
    int32_t tx_bandwidth = 0;
    int32_t rx_bandwidth = 0;
    int32_t is_pc_emulator = 0;
};

// Joined to error and fatal records.
struct ExtraDeviceInfo {
    std::optional<std::string> hotupdate_version;
    std::optional<std::string> sm_id;
    std::optional<std::string> appsflyer_id;
    std::optional<std::string> app_version;
    std::optional<std::string> device_model;
    std::optional<std::string> device_name;
    std::optional<std::string> os_version;
    int32_t net_type = 0;
    int32_t net_strength = 0;
    int32_t tx_bandwidth = 0;
    int32_t rx_bandwidth = 0;
    int32_t is_pc_emulator = 0;

    // Copies sm_id, app_version, appsflyer_id, device_model, device_name and os_version.
    void Init(const DeviceInfo& deviceInfo);
};

// The SDK's answer to "Utils_netSignal" (the key names are spelled so).
struct SignalData {
    int32_t signalStrength = 0;
    int32_t downBandWith = 0;
    int32_t upBandWith = 0;
};

// The event_value of ordinary records.
template <typename T>
struct EventValue {
    SessionDeviceInfo device_info;
    UserInfo user_info;
    T event_info{};
};

// The event_value of error and fatal records.
template <typename T>
struct ExtraEventValue {
    ExtraDeviceInfo device_info;
    UserInfo user_info;
    T event_info{};
};

// The event_value of the device-info record (code "2100210045").
struct DeviceInfoEventValue {
    DeviceInfo device_info;
    SimpleUserInfo user_info;
};

// The event_info of the envelopes as the pipeline reads it: a JSON object, or null when it was absent.
using EventInfoMap = std::optional<QVFramework::JsonDictionary>;

struct InitInfo {
    std::string GameCd = "2006";  // until Init gives the game code
    std::string BundleID;
    std::string Channel;
    ::QV::Log::DeviceInfo DeviceInfo;
    ::QV::Log::UserInfo UserInfo;
    ::QV::Log::SessionDeviceInfo SessionDeviceInfo;
    ::QV::Log::ExtraDeviceInfo ExtraDeviceInfo;
    ::QV::Log::SimpleUserInfo SimpleUserInfo;
};

QV_DESCRIBE(DeviceInfo, adid, idfv, sm_id, imei, android_id, device_token, mac_address, device_model,
            device_name, os_version, language, network_type, appsflyer_id, app_version, ip, oaid, extend,
            platform)
QV_DESCRIBE(UserInfo, bundle_id, server_id, user_id, session_id, user_name, account, lv, vip, platform,
            sub_package)
QV_DESCRIBE(SimpleUserInfo, bundle_id, session_id)
QV_DESCRIBE(SessionDeviceInfo, hotupdate_version, net_type, net_strength, tx_bandwidth, rx_bandwidth,
            is_pc_emulator)
QV_DESCRIBE(ExtraDeviceInfo, hotupdate_version, sm_id, appsflyer_id, app_version, device_model, device_name,
            os_version, net_type, net_strength, tx_bandwidth, rx_bandwidth, is_pc_emulator)
QV_DESCRIBE(SignalData, signalStrength, downBandWith, upBandWith)
QV_DESCRIBE(DeviceInfoEventValue, device_info, user_info)

template <typename T>
constexpr auto qvDescribeFields(EventValue<T>*) {
    return std::make_tuple(engine::MakeField("device_info", &EventValue<T>::device_info),
                           engine::MakeField("user_info", &EventValue<T>::user_info),
                           engine::MakeField("event_info", &EventValue<T>::event_info));
}
template <typename T>
constexpr const char* qvDescribeName(EventValue<T>*) {
    return "EventValue";
}
template <typename T>
constexpr auto qvDescribeFields(ExtraEventValue<T>*) {
    return std::make_tuple(engine::MakeField("device_info", &ExtraEventValue<T>::device_info),
                           engine::MakeField("user_info", &ExtraEventValue<T>::user_info),
                           engine::MakeField("event_info", &ExtraEventValue<T>::event_info));
}
template <typename T>
constexpr const char* qvDescribeName(ExtraEventValue<T>*) {
    return "ExtraEventValue";
}

}  // namespace QV::Log
