/*
 * Passes each string preference call unchanged to engine::Prefs and keeps no state of its own, so
 * both share the same keys and values.
 */
#include "frame/util/PlayerPrefs.h"

#include "engine/content/Prefs.h"

namespace QVEngineUtil {

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    engine::Prefs::SetString(key, value);
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    return engine::Prefs::GetString(key, defaultValue);
}

bool PlayerPrefs::Save() {
    return engine::Prefs::Save();
}

void PlayerPrefs::SaveInBackground() {
    engine::Prefs::SaveInBackground();
}

}  // namespace QVEngineUtil
