// How scripts see the device facts: QV.NativeCore.DeviceUtility. A null native text reads as nil; the
// log client's device record is filled by C++ only.
#include "platform/device/DeviceUtility.h"

#include <string>

#include "binding/ClassBinder.h"
#include "platform/sdk/WsdkConfig.h"

namespace QV::NativeCore {

// Registers static members of DeviceUtility with the given script environment. The quoted strings
// are the script interface: a C++ method can be renamed freely as long as its string stays, but
// changing a string breaks the scripts that use it. A new DeviceUtility method stays out of reach
// of this binding until it gets a line in the chain.
void WrapDeviceUtility(binding::LuaEnv& env) {
    using D = DeviceUtility;
    // OnceVelvaneID_Key goes through a getter that builds a new std::string on each read, so the
    // script gets text rather than a raw pointer. The functions are passed as bare addresses,
    // which works while each name has one signature; an overloaded one would need a cast or a
    // lambda to pick the version scripts should call. The order of the lines has no meaning for
    // the scripts, which look members up by name.
    binding::ClassBinder<D>(env, "QV.NativeCore.DeviceUtility")
        .StaticProperty("EnableOnceQVIdForInstall", &D::EnableOnceQVIdForInstall)
        .StaticProperty("OnceVelvaneID_Key", [] { return std::string(D::OnceVelvaneID_Key); })
        .StaticFunction("GetGoogleAdvertisingID", &D::GetGoogleAdvertisingID)
        .StaticFunction("GetAndroidId", &D::GetAndroidId)
        .StaticFunction("GetAppflyerID", &D::GetAppflyerID)
        .StaticFunction("GetAppflyerADID", &D::GetAppflyerADID)
        .StaticFunction("GetDeviceModel", &D::GetDeviceModel)
        .StaticFunction("GetDeviceName", &D::GetDeviceName)
        .StaticFunction("GetGoogleDeviceToken", &D::GetGoogleDeviceToken)
        .StaticFunction("GetIDFV", &D::GetIDFV)
        .StaticFunction("GetIMEI", &D::GetIMEI)
        .StaticFunction("GetLanguage", &D::GetLanguage)
        .StaticFunction("GetMacAddress", &D::GetMacAddress)
        .StaticFunction("GetNetworkType", &D::GetNetworkType)
        .StaticFunction("GetOS", &D::GetOS)
        .StaticFunction("GetOAID", &D::GetOAID)
        .StaticFunction("GetPlatform", &D::GetPlatform)
        .StaticFunction("GetDeviceIP", &D::GetDeviceIP)
        .StaticFunction("GetResolution", &D::GetResolution)
        .StaticFunction("GetAppVersionName", &D::GetAppVersionName)
        .StaticFunction("GetNetOperator", &D::GetNetOperator)
        .StaticFunction("GetCountry", &D::GetCountry)
        .StaticFunction("GetTotalSpace", &D::GetTotalSpace)
        .StaticFunction("GetAvailableSpace", &D::GetAvailableSpace)
        .StaticFunction("GetActivityStartFlag", &D::GetActivityStartFlag)
        .StaticFunction("CopyToClipboard", &D::CopyToClipboard)
        .StaticFunction("PasteTextByClipboard", &D::PasteTextByClipboard)
        .StaticFunction("GetIDFAI", &D::GetIDFAI)
        .StaticFunction("GetBundleId", &D::GetBundleId)
        .StaticFunction("RoleCreated", &D::RoleCreated)
        .StaticFunction("RoleEnterGame", &D::RoleEnterGame)
        .StaticFunction("RoleLevelUp", &D::RoleLevelUp)
        .StaticFunction("GetShuMeiVelvaneID", &D::GetShuMeiVelvaneID)
        .StaticFunction("GetOnceVelvaneIDForInstall", &D::GetOnceVelvaneIDForInstall)
        .StaticFunction("GetShuMeiVelvaneIDInternal", &D::GetShuMeiVelvaneIDInternal);
}

}  // namespace QV::NativeCore
