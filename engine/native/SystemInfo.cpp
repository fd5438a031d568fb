/*
 * Holds one process-wide set of device facts and derives a few answers from it. Load copies the
 * current facts, overwrites those the package settings name and publishes the copy through Set
 * only after all reads succeed. Current returns its result by value, so facts a caller already
 * holds do not change when Set or Clear runs later.
 */
#include "engine/native/SystemInfo.h"

#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"
#include "engine/render/Rendering.h"

namespace engine {

namespace {

// Created on first use and never deleted, so code that runs during static destruction can still
// read the facts.
SettingsStore<SystemFacts>& Store() {
    static auto* store = new SettingsStore<SystemFacts>();
    return *store;
}

}  // namespace

GraphicsDeviceType SystemFacts::GraphicsApi() const {
    // The match is exact and case-sensitive: "vulkan" falls through to Null, which
    // GL::GetGPUProjectionMatrix treats like the GL APIs.
    const std::string_view t = graphicsDeviceType;
    if (t == "OpenGLES2") return GraphicsDeviceType::OpenGLES2;
    if (t == "OpenGLES3") return GraphicsDeviceType::OpenGLES3;
    if (t == "Metal") return GraphicsDeviceType::Metal;
    if (t == "Vulkan") return GraphicsDeviceType::Vulkan;
    if (t == "Direct3D11") return GraphicsDeviceType::Direct3D11;
    if (t == "Switch") return GraphicsDeviceType::Switch;
    return GraphicsDeviceType::Null;
}

bool SystemFacts::SupportsRenderTextureFormat(RenderTextureFormat format) const {
    const int bit = static_cast<int>(format);
    // The mask has 32 bits and a shift by 32 or more is undefined, so a number outside 0 to 31
    // counts as unsupported. Format 5 tests mask bit 0x20.
    if (bit < 0 || bit >= 32) return false;
    return (unsupportedRenderTextureFormats & (1u << static_cast<unsigned>(bit))) == 0;
}

bool SystemInfo::Load(const PackageSettings& settings, std::string* error) {
    SettingsObject o;
    if (!settings.ReadObject(kSystemInfoSetting, o, error)) return false;
    SystemFacts f = Current();
    // The chain stops at the first failed read, so no later read can touch error. Values read
    // before it went into f alone and are dropped with it. unsupportedRenderTextureFormats has no
    // key here and keeps its current value.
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
                    o.ReadBool("supportsGraphicsFence", f.supportsGraphicsFence, error) &&
                    o.ReadBool("supportsComputeShaders", f.supportsComputeShaders, error) &&
                    o.ReadBool("supportsInstancing", f.supportsInstancing, error) &&
                    o.ReadInt("supportedRandomWriteTargetCount", f.supportedRandomWriteTargetCount, error) &&
                    o.ReadInt("supportedRenderTargetCount", f.supportedRenderTargetCount, error) &&
                    o.ReadBool("copyTextureSupport", f.copyTextureSupport, error) &&
                    o.ReadString("deviceModel", f.deviceModel, error) &&
                    o.ReadBool("usesReversedZBuffer", f.usesReversedZBuffer, error) &&
                    o.ReadBool("isMobilePlatform", f.isMobilePlatform, error);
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
    // The empty braces build the facts from their member initialisers, so systemMemorySize returns
    // to 8192.
    Set({});
}

}  // namespace engine
