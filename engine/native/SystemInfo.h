#pragma once
// Facts about the device the player runs on. The headless player has no hardware to ask: the facts come from
// the package settings (the "systemInfo" object), and tests set their own. Main thread only.

#include <string>
#include <string_view>
#include <utility>

namespace engine {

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
    static const SystemFacts& Facts() { return facts_; }
    static void SetFacts(SystemFacts facts) { facts_ = std::move(facts); }

    // Reads the "systemInfo" object of the package settings (JSON text); a missing object or key keeps the
    // fact as it is. Malformed JSON or a value of the wrong type: false, error set, nothing changed.
    static bool Load(std::string_view settingsJson, std::string* error = nullptr);

  private:
    static inline SystemFacts facts_;
};

}  // namespace engine
