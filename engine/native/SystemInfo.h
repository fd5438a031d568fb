#pragma once
// Facts about the device the player runs on. The headless player has no hardware to ask: the facts come from
// the package settings (the "systemInfo" object), and tests set their own. Any thread.

#include <string>
#include <string_view>

namespace engine {

class PackageSettings;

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
