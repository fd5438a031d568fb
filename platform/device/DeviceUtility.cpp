/*
 * Answers each device question by calling a static method, chosen by name, on the SDK's Java class
 * and converting what comes back. Text facts go through AskText and numeric ones through
 * AskNumber, and neither catches what the native call throws. The identifier functions put
 * preferences in front of that call: the internal getter picks the install-once id or the plain
 * one, and the install-once id is itself built from the plain one. The bundle id and the role
 * events go to Wsdk instead.
 */
#include "platform/device/DeviceUtility.h"

#include <string_view>

#include "engine/content/Application.h"
#include "engine/core/Log.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeValue.h"
#include "frame/util/PlayerPrefs.h"
#include "net/log/InitInfo.h"
#include "platform/device/UtcClock.h"
#include "platform/sdk/Wsdk.h"

namespace QV::NativeCore {

namespace {

engine::NativeValue Ask(std::string_view method, engine::NativeArgs args = {}) {
    return engine::NativeBridge::CallStaticOrThrow(DeviceUtility::kDeviceClass, method, args);
}

// get_if finds nothing unless the answer holds a string, so a null and an answer of another type
// both come out as nullopt. An empty string is still a value, which callers can tell apart from
// none.
std::optional<std::string> AskText(std::string_view method, engine::NativeArgs args = {}) {
    engine::NativeValue answer = Ask(method, std::move(args));
    if (auto* text = std::get_if<std::string>(&answer)) return std::move(*text);
    return std::nullopt;
}

int64_t AskNumber(std::string_view method, engine::NativeArgs args = {}) {
    // Starts at 0 so that the result is defined even when NativeInteger takes no number from the
    // answer; callers can't tell that from a real 0.
    int64_t number = 0;
    engine::NativeInteger(Ask(method, std::move(args)), number);
    return number;
}

}  // namespace

std::optional<std::string> DeviceUtility::GetGoogleAdvertisingID() {
    return AskText("getGoogleAdvertisingID");
}
std::optional<std::string> DeviceUtility::GetAndroidId() {
    return AskText("getAndroidId");
}
std::optional<std::string> DeviceUtility::GetAppflyerID() {
    return AskText("getAppflyerID");
}
std::optional<std::string> DeviceUtility::GetAppflyerADID() {
    return AskText("getAppflyerADID");
}
std::optional<std::string> DeviceUtility::GetDeviceModel() {
    return AskText("getDeviceModel");
}
std::optional<std::string> DeviceUtility::GetDeviceName() {
    return AskText("getDeviceName");
}
std::optional<std::string> DeviceUtility::GetGoogleDeviceToken() {
    return AskText("getGoogleDeviceToken");
}
std::optional<std::string> DeviceUtility::GetIDFV() {
    return AskText("getIDfv");
}
std::optional<std::string> DeviceUtility::GetIMEI() {
    return AskText("getIMEI");
}
std::optional<std::string> DeviceUtility::GetLanguage() {
    return AskText("getSystemLanguage");
}
std::optional<std::string> DeviceUtility::GetMacAddress() {
    return AskText("getMacAddress");
}
int32_t DeviceUtility::GetNetworkType() {
    return static_cast<int32_t>(AskNumber("getNetworkType"));
}
std::optional<std::string> DeviceUtility::GetOS() {
    return AskText("getOS");
}
std::optional<std::string> DeviceUtility::GetOAID() {
    return AskText("getOAId");
}
std::optional<std::string> DeviceUtility::GetPlatform() {
    // The name must match the native method letter for letter, so its spelling can't be changed on
    // this side alone; the same holds for "getAvaiableSpace" below.
    return AskText("getPlatFrom");
}
std::optional<std::string> DeviceUtility::GetDeviceIP() {
    return AskText("getDeviceIP");
}
std::optional<std::string> DeviceUtility::GetResolution() {
    return AskText("getResolution");
}
std::optional<std::string> DeviceUtility::GetAppVersionName() {
    return AskText("getAppVersionName");
}
std::optional<std::string> DeviceUtility::GetNetOperator() {
    return AskText("getNetOperator");
}
std::optional<std::string> DeviceUtility::GetCountry() {
    return AskText("getCountry");
}
int64_t DeviceUtility::GetTotalSpace(const std::string& path) {
    return AskNumber("getTotalSpace", {path});
}
int64_t DeviceUtility::GetAvailableSpace(const std::string& path) {
    return AskNumber("getAvaiableSpace", {path});
}
bool DeviceUtility::GetActivityStartFlag() {
    return AskNumber("nativeActivityStartFlag") == 1;
}
void DeviceUtility::CopyToClipboard(const std::string& content) {
    Ask("setContentToClipboard", {content});
}
std::optional<std::string> DeviceUtility::PasteTextByClipboard() {
    return AskText("getContentFromClipboard");
}

std::string DeviceUtility::MaskedId(const std::string& id) {
    // Counts bytes: "abcdef" becomes "abcd***", while "abcd" becomes just "***", since a prefix
    // would show it whole.
    return (id.size() > 4 ? id.substr(0, 4) : std::string()) + "***";
}

std::string DeviceUtility::GetBundleId() {
    return Wsdk::GetWsdkId();
}

void DeviceUtility::RoleCreated(const RoleInfo& info) {
    Wsdk::RoleCreated(info);
}

void DeviceUtility::RoleEnterGame(const RoleInfo& info) {
    Wsdk::RoleEnterGame(info);
}

void DeviceUtility::RoleLevelUp(const RoleInfo& info) {
    Wsdk::RoleLevelUp(info);
}

std::optional<std::string> DeviceUtility::GetShuMeiVelvaneID() {
    // An empty preference counts as unset, so the native side is asked again on each call until
    // something else stores an id.
    const std::string stored = QVEngineUtil::PlayerPrefs::GetString(kShuMeiIdKey, "");
    if (!stored.empty()) {
        // Device identifiers never reach the console whole.
        engine::Log::Info("Android smid is->" + MaskedId(stored));
        return stored;
    }
    return AskText("getShuMeiVelvaneID");
}

std::string DeviceUtility::GetOnceVelvaneIDForInstall() {
    const std::string stored = QVEngineUtil::PlayerPrefs::GetString(OnceVelvaneID_Key, "");
    if (!stored.empty()) return stored;
    // With the id "abc" and 500 ticks this gives "abc-500"; without an id it gives "-500", which
    // is still not empty and so is kept like any other.
    const std::string made =
        GetShuMeiVelvaneID().value_or(std::string()) + "-" + std::to_string(UtcClock::Ticks(UtcClock::Now()));
    QVEngineUtil::PlayerPrefs::SetString(OnceVelvaneID_Key, made);
    // Saved at once because the time part can't be made again: if the value were lost, the next
    // call would produce a different id.
    QVEngineUtil::PlayerPrefs::Save();
    return made;
}

std::optional<std::string> DeviceUtility::GetShuMeiVelvaneIDInternal() {
    // This branch yields a value even when the native id is missing; nullopt can come only from
    // the plain id below.
    if (EnableOnceQVIdForInstall()) return GetOnceVelvaneIDForInstall();
    return GetShuMeiVelvaneID();
}

// The fields are filled one by one, so a native call that throws partway leaves the earlier ones
// new and the later ones as they were.
void DeviceUtility::SetWlogClientDeviceInfo(Log::DeviceInfo& info) {
    info.adid = GetGoogleAdvertisingID().value_or("");
    info.android_id = GetAndroidId().value_or("");
    info.appsflyer_id = GetAppflyerID().value_or("");
    info.device_model = GetDeviceModel().value_or("");
    info.device_name = GetDeviceName().value_or("");
    info.device_token = GetGoogleDeviceToken().value_or("");
    // Takes the plain id whatever the install-once switch says, so it can differ from the one
    // GetShuMeiVelvaneIDInternal returns.
    info.sm_id = GetShuMeiVelvaneID().value_or("");
    info.idfv = GetIDFV().value_or("");
    info.imei = GetIMEI().value_or("");
    info.language = GetLanguage().value_or("");
    info.mac_address = GetMacAddress().value_or("");
    info.network_type = std::to_string(GetNetworkType());
    info.os_version = GetOS().value_or("");
    info.app_version = engine::Application::Version();
    info.oaid = GetOAID().value_or("");
}

}  // namespace QV::NativeCore
