#include "map/InstallMap.h"

#include "engine/content/ComponentRegistry.h"
#include "engine/core/Node.h"
#include "frame/base/FrameHooks.h"
#include "map/grid/GeneralTrick.h"
#include "map/grid/GridInformation.h"
#include "map/grid/TileMapObj.h"
#include "map/wrap_Map.h"
#include "widgets/utils/ComponentUtils.h"

namespace QV {

bool InstallMap(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    engine::ComponentRegistry::Register<TMapEdit::GridInformation>("GridInformation");
    engine::ComponentRegistry::Register<TMapEdit::TrickChoice>("TrickChoice");
    engine::ComponentRegistry::Register<TMapEdit::GeneralTrick>("GeneralTrick");
    FrameHooks::Current().AddScriptClasses(&RegisterMapScriptClasses);
    NR::ComponentUtils::SetGridInfoFinder([](engine::Node* go) -> engine::Component* {
        return go->GetComponentInChildren<TMapEdit::GridInformation>(false);
    });
    return true;
}

}  // namespace QV
