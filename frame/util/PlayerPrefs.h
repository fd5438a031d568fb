#pragma once
// QVEngineUtil::PlayerPrefs: the string preferences of the download and platform code, over the engine's.

#include <string>
#include <string_view>

namespace QVEngineUtil {

class PlayerPrefs {
  public:
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue);
    // Writes the preferences to storage; false (logged by the engine) when that failed.
    static bool Save();
    // Writes them off the calling thread, in call order with Save; reads see the values at once.
    static void SaveInBackground();
};

}  // namespace QVEngineUtil
