#pragma once
// Device facts read from the SDK's static class "com.qv.wsdk.interactive.engine.DeviceUtilForEngine", and
// the device identifier that the login and the receipt checks send. Every fact is read fresh on each call
// (only the install-once identifier persists, in the preferences). What the native side throws reaches the
// caller unchanged; a text the native side answers with null is none. Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace QV::Log {
struct DeviceInfo;
}

namespace QV::NativeCore {

struct RoleInfo;

class DeviceUtility {
  public:
    static constexpr const char* kDeviceClass = "com.qv.wsdk.interactive.engine.DeviceUtilForEngine";
    // The preference of the install-once identifier; "ShuMeiID" is the login's fingerprint id.
    static constexpr const char* OnceVelvaneID_Key = "Velvane_Once_ShuMeiID";
    static constexpr const char* kShuMeiIdKey = "ShuMeiID";

    // Selects the install-once identifier (WLogin.UseOnceQVIdForInstall).
    static bool EnableOnceQVIdForInstall() { return enableOnceQVIdForInstall_; }
    static void SetEnableOnceQVIdForInstall(bool enable) { enableOnceQVIdForInstall_ = enable; }

    static std::optional<std::string> GetGoogleAdvertisingID();
    static std::optional<std::string> GetAndroidId();
    static std::optional<std::string> GetAppflyerID();
    static std::optional<std::string> GetAppflyerADID();
    static std::optional<std::string> GetDeviceModel();
    static std::optional<std::string> GetDeviceName();
    static std::optional<std::string> GetGoogleDeviceToken();
    static std::optional<std::string> GetIDFV();
    static std::optional<std::string> GetIMEI();
    static std::optional<std::string> GetLanguage();
    static std::optional<std::string> GetMacAddress();
    static int32_t GetNetworkType();
    static std::optional<std::string> GetOS();
    static std::optional<std::string> GetOAID();
    static std::optional<std::string> GetPlatform();
    static std::optional<std::string> GetDeviceIP();
    static std::optional<std::string> GetResolution();
    static std::optional<std::string> GetAppVersionName();
    static std::optional<std::string> GetNetOperator();
    static std::optional<std::string> GetCountry();
    static int64_t GetTotalSpace(const std::string& path);
    static int64_t GetAvailableSpace(const std::string& path);
    // True only when the native flag is 1.
    static bool GetActivityStartFlag();
    static void CopyToClipboard(const std::string& content);
    static std::optional<std::string> PasteTextByClipboard();
    static std::string GetIDFAI() { return std::string(); }
    // The SDK bundle id (Wsdk::GetWsdkId).
    static std::string GetBundleId();
    // Older entry points of the role events: the SDK facade's of the same name.
    static void RoleCreated(const RoleInfo& info);
    static void RoleEnterGame(const RoleInfo& info);
    static void RoleLevelUp(const RoleInfo& info);

    // The preference "ShuMeiID" when set (logged masked: the first four characters), else the native
    // answer, which is not stored.
    static std::optional<std::string> GetShuMeiVelvaneID();
    // The stored "Velvane_Once_ShuMeiID"; on first use GetShuMeiVelvaneID() + "-" + the UTC time in ticks
    // (UtcClock), stored and saved.
    static std::string GetOnceVelvaneIDForInstall();
    // The identifier the login and the receipt checks send: the install-once one when enabled.
    static std::optional<std::string> GetShuMeiVelvaneIDInternal();
    // Sets the fifteen device fields the SDK knows (a null answer as "", the network type as decimal
    // text); leaves ip, extend and platform as they are.
    static void SetWlogClientDeviceInfo(Log::DeviceInfo& info);

    // The id as the engine log shows it: its first four characters, then "***"; nothing of an id that short.
    static std::string MaskedId(const std::string& id);

  private:
    static inline bool enableOnceQVIdForInstall_ = false;
};

}  // namespace QV::NativeCore
