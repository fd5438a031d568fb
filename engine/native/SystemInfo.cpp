#include "engine/native/SystemInfo.h"

#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"

namespace engine {

namespace {

SettingsStore<SystemFacts>& Store() {
    static auto* store = new SettingsStore<SystemFacts>();
    return *store;
}

}  // namespace

bool SystemInfo::Load(const PackageSettings& settings, std::string* error) {
    SettingsObject o;
    if (!settings.ReadObject(kSystemInfoSetting, o, error)) return false;
    SystemFacts f = Current();
    const bool ok = o.ReadInt("systemMemorySize", f.systemMemorySize, error) &&
                    o.ReadInt("processorCount", f.processorCount, error) &&
                    o.ReadString("processorType", f.processorType, error) &&
                    o.ReadInt("processorFrequency", f.processorFrequency, error) &&
                    o.ReadInt("graphicsDeviceVendorID", f.graphicsDeviceVendorID, error) &&
                    o.ReadInt("graphicsMemorySize", f.graphicsMemorySize, error) &&
                    o.ReadString("graphicsDeviceName", f.graphicsDeviceName, error) &&
                    o.ReadString("graphicsDeviceType", f.graphicsDeviceType, error) &&
                    o.ReadString("graphicsDeviceVendor", f.graphicsDeviceVendor, error) &&
                    o.ReadString("graphicsDeviceVersion", f.graphicsDeviceVersion, error) &&
                    o.ReadBool("graphicsMultiThreaded", f.graphicsMultiThreaded, error) &&
                    o.ReadInt("graphicsShaderLevel", f.graphicsShaderLevel, error) &&
                    o.ReadInt("graphicsDeviceID", f.graphicsDeviceID, error) &&
                    o.ReadBool("graphicsUVStartsAtTop", f.graphicsUVStartsAtTop, error) &&
                    o.ReadBool("supportsGraphicsFence", f.supportsGraphicsFence, error);
    if (!ok) return false;
    Set(std::move(f));
    return true;
}

SystemFacts SystemInfo::Current() {
    return Store().Get();
}

void SystemInfo::Set(SystemFacts facts) {
    Store().Set(std::move(facts));
}

void SystemInfo::Clear() {
    Set({});
}

}  // namespace engine
