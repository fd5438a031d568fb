#pragma once
// Facts about the device the player runs on. The headless player has no hardware to ask: the facts come from
// the package settings (the "systemInfo" object), and tests set their own. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class PackageSettings;
enum class RenderTextureFormat;

// The graphics APIs the client tells apart; Null is the headless player's own (drawn like GL).
enum class GraphicsDeviceType { Null, OpenGLES2, OpenGLES3, Metal, Vulkan, Direct3D11, Switch };

struct SystemFacts {
    int systemMemorySize = 8192;  // megabytes
    int processorCount = 8;
    std::string processorType = "headless";
    int processorFrequency = 2400;  // MHz
    int graphicsDeviceVendorID = 0;
    int graphicsMemorySize = 4096;  // megabytes
    std::string graphicsDeviceName = "headless";
    std::string graphicsDeviceType = "Null";  // the graphics API
    std::string graphicsDeviceVendor = "none";
    std::string graphicsDeviceVersion = "none";
    bool graphicsMultiThreaded = false;
    int graphicsShaderLevel = 50;
    int graphicsDeviceID = 0;
    bool graphicsUVStartsAtTop = false;
    bool supportsGraphicsFence = false;
    bool supportsComputeShaders = true;
    bool supportsInstancing = true;
    // Bit n set: render-texture format number n cannot be drawn into. Every format can at start.
    uint32_t unsupportedRenderTextureFormats = 0;
    int supportedRandomWriteTargetCount = 8;
    int supportedRenderTargetCount = 8;
    bool copyTextureSupport = true;
    std::string deviceModel = "headless";
    // Depth runs 1 (near) to 0 (far) in the depth buffer.
    bool usesReversedZBuffer = false;
    bool isMobilePlatform = false;

    // graphicsDeviceType read as an API: "OpenGLES2", "OpenGLES3", "Metal", "Vulkan", "Direct3D11",
    // "Switch"; anything else is Null.
    GraphicsDeviceType GraphicsApi() const;
    bool SupportsRenderTextureFormat(RenderTextureFormat format) const;
};

class SystemInfo {
  public:
    static constexpr std::string_view kSystemInfoSetting = "systemInfo";

    // Reads the "systemInfo" object of the package settings; a missing object or key keeps the fact as it
    // is. A value of the wrong type: false, error naming the key, nothing changed.
    static bool Load(const PackageSettings& settings, std::string* error = nullptr);
    static SystemFacts Current();
    static void Set(SystemFacts facts);
    // Back to the defaults (tests).
    static void Clear();
};

}  // namespace engine
