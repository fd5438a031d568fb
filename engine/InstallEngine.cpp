/*
 * Loads the HTTP, device and layer settings in that order, stopping at the first refusal, and
 * registers the component kinds only when all three were accepted.
 */
#include "engine/InstallEngine.h"

#include "engine/content/EngineComponents.h"
#include "engine/native/SystemInfo.h"
#include "engine/render/Physics.h"
#include "engine/web/HttpSettings.h"

namespace engine {

bool InstallEngine(const PackageSettings& settings, std::string* error) {
    if (!HttpSettings::Load(settings, error) || !SystemInfo::Load(settings, error) ||
        !LayerMask::Load(settings, error))
        return false;
    RegisterEngineComponents();
    return true;
}

}  // namespace engine
