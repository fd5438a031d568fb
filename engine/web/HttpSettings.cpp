/*
 * Holds the HTTP settings in one process-wide store, which the static functions read and replace
 * as a whole.
 */
#include "engine/web/HttpSettings.h"

#include <utility>

#include "engine/content/PackageSettings.h"
#include "engine/content/SettingsStore.h"

namespace engine {

namespace {

SettingsStore<HttpSettings>& Store() {
    // Never deleted, so it can still be read while static objects are destroyed at exit.
    static auto* store = new SettingsStore<HttpSettings>();
    return *store;
}

}  // namespace

bool HttpSettings::Load(const PackageSettings& settings, std::string* error) {
    // Starting from the current values is what keeps the old path when the key is missing.
    HttpSettings next = Current();
    if (!settings.ReadString(kCaFileSetting, next.caFile, error)) return false;
    Set(std::move(next));
    return true;
}

HttpSettings HttpSettings::Current() {
    return Store().Get();
}

void HttpSettings::Set(HttpSettings settings) {
    Store().Set(std::move(settings));
}

void HttpSettings::Clear() {
    Set({});
}

}  // namespace engine
