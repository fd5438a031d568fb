#pragma once
// Run-time properties of the addressable system: "{name}" inside a location's internal id is replaced by the
// property's value when the location is read. "persistentDataPath" and "streamingAssetsPath" are predefined
// (the application's folders at the time of expansion); a value set here wins over them. Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class RuntimeProperties {
  public:
    static void SetPropertyValue(std::string name, std::string value);
    // Drops the values set; the predefined names stay.
    static void ClearCachedPropertyValues();
    static std::optional<std::string> GetPropertyValue(std::string_view name);

    // Replaces every "{name}" whose name has a value. Unknown names, and a "{" without its "}", stay as they
    // are. Values are not expanded again.
    static std::string EvaluateString(std::string_view text);
};

}  // namespace engine
