#pragma once
// The iOS twin of the device facts' native entry points. On this platform each one returns an empty value
// and does nothing else; nothing in the client calls them.

#include <cstdint>
#include <string>

namespace QV::NativeCore {

class DeviceUtilityIOSNative {
  public:
    static std::string GetIOSLocaleCountry() { return {}; }
    static std::string GetIOSLocaleLang() { return {}; }
    static int64_t GetStorageAvaiableSpaceIOS() { return 0; }
    static int64_t GetStorageTotalSpaceIOS() { return 0; }
    static std::string GetIDFAIOS() { return {}; }
    static std::string GetIDFVIOS() { return {}; }
    static std::string GetUUIDIOS() { return {}; }
    static std::string GetAppsFlyerUIDIOS() { return {}; }
    static std::string GetSMServerIdIOS() { return {}; }
    static int32_t GetApplicationOpenFlag() { return 0; }
    static void CopyText2ClipboardIOS(const std::string& /*text*/) {}
    static std::string GetTextFromClipboardIOS() { return {}; }
    static std::string GetDeviceToken() { return {}; }
};

}  // namespace QV::NativeCore
