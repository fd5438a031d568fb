#include "map/InstallMap.h"

#include "frame/base/FrameHooks.h"
#include "map/wrap_Map.h"

namespace QV {

bool InstallMap(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    FrameHooks::Current().AddScriptClasses(&RegisterMapScriptClasses);
    return true;
}

}  // namespace QV
