// How scripts see the iOS twin of the device facts: QV.NativeCore.DeviceUtilityIOSNative.
#include "platform/device/DeviceUtilityIOSNative.h"

#include "binding/ClassBinder.h"

namespace QV::NativeCore {

// Registers the iOS functions as static members of a script class of their own, apart from
// DeviceUtility, so a script has to name the class it wants.
void WrapDeviceUtilityIOSNative(binding::LuaEnv& env) {
    using D = DeviceUtilityIOSNative;
    // Each string repeats the C++ name letter for letter, spelling included. Scripts find the
    // function by that text, so a corrected spelling has to be made in the scripts at the same
    // time.
    binding::ClassBinder<D>(env, "QV.NativeCore.DeviceUtilityIOSNative")
        .StaticFunction("GetIOSLocaleCountry", &D::GetIOSLocaleCountry)
        .StaticFunction("GetIOSLocaleLang", &D::GetIOSLocaleLang)
        .StaticFunction("GetStorageAvaiableSpaceIOS", &D::GetStorageAvaiableSpaceIOS)
        .StaticFunction("GetStorageTotalSpaceIOS", &D::GetStorageTotalSpaceIOS)
        .StaticFunction("GetIDFAIOS", &D::GetIDFAIOS)
        .StaticFunction("GetIDFVIOS", &D::GetIDFVIOS)
        .StaticFunction("GetUUIDIOS", &D::GetUUIDIOS)
        .StaticFunction("GetAppsFlyerUIDIOS", &D::GetAppsFlyerUIDIOS)
        .StaticFunction("GetSMServerIdIOS", &D::GetSMServerIdIOS)
        .StaticFunction("GetApplicationOpenFlag", &D::GetApplicationOpenFlag)
        .StaticFunction("CopyText2ClipboardIOS", &D::CopyText2ClipboardIOS)
        .StaticFunction("GetTextFromClipboardIOS", &D::GetTextFromClipboardIOS)
        .StaticFunction("GetDeviceToken", &D::GetDeviceToken);
}

}  // namespace QV::NativeCore
