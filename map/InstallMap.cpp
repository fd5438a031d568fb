/*
 * Ties the map library's component types to names, so that data such as scenes can refer to them
 * by string, and then connects the library to two other layers. The frame receives a function that
 * registers the map's script classes, and the widget utilities receive a lookup for a node's grid.
 * Nothing is created or searched for here: the calls only leave types and functions behind for
 * later use.
 */
#include "map/InstallMap.h"

#include "engine/content/ComponentRegistry.h"
#include "engine/core/Node.h"
#include "frame/base/FrameHooks.h"
#include "map/camera/HexCameraController.h"
#include "map/camera/MainCityCameraController.h"
#include "map/export/DungeonRayCastProxy.h"
#include "map/export/MapUIFitter.h"
#include "map/export/TrialMapHolder.h"
#include "map/generator/MapGeneraterHelper.h"
#include "map/grid/GeneralTrick.h"
#include "map/grid/GridInformation.h"
#include "map/grid/TileMapObj.h"
#include "map/scene/RoomProxy.h"
#include "map/scene/SceneProxy.h"
#include "map/streaming/StreamingMap.h"
#include "map/streaming/ThumbCameraController.h"
#include "map/tod/TODController.h"
#include "map/wrap_Map.h"
#include "widgets/utils/ComponentUtils.h"

namespace QV {

// Neither argument is used: the result is true on every path and the error string is left as the
// caller passed it.
bool InstallMap(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    engine::ComponentRegistry::Register<TMapEdit::GridInformation>("GridInformation");
    engine::ComponentRegistry::Register<TMapEdit::TrickChoice>("TrickChoice");
    engine::ComponentRegistry::Register<TMapEdit::GeneralTrick>("GeneralTrick");
    // Scenes name the map's proxy: the asset cache still finds it as the frame's stand-in.
    engine::ComponentRegistry::Register<NR::SceneProxy>("SceneProxy");
    engine::ComponentRegistry::Register<NR::RoomProxy>("RoomProxy");
    engine::ComponentRegistry::Register<NR::HexCameraController>("HexCameraController");
    engine::ComponentRegistry::Register<NR::MainCityCameraController>("MainCityCameraController");
    engine::ComponentRegistry::Register<Velvane::StreamingMap::TOD::TODController>("TODController");
    engine::ComponentRegistry::Register<TMapEdit::DungeonRayCastProxy>("DungeonRayCastProxy");
    engine::ComponentRegistry::Register<TMapEdit::MapUIFitter>("MapUIFitter");
    engine::ComponentRegistry::Register<TMapEdit::MapGeneraterHelper>("MapGeneraterHelper");
    engine::ComponentRegistry::Register<Velvane::StreamingMap::StreamingMapManager>("StreamingMapManager");
    engine::ComponentRegistry::Register<Velvane::StreamingMap::PlayerVisibleArea>("PlayerVisibleArea");
    engine::ComponentRegistry::Register<Velvane::StreamingMap::ThumbCameraController>(
        "ThumbCameraController");
    engine::ComponentRegistry::Register<Components::TrialMap::TrialMapHolder>("TrialMapHolder");
    engine::ComponentRegistry::Register<Components::TrialMap::TrialCheckPoint>("TrialCheckPoint");
    // The function is handed over by address, not called, so no script environment is needed at
    // this point.
    FrameHooks::Current().AddScriptClasses(&RegisterMapScriptClasses);
    // The result goes back as a plain engine::Component, so widget code can use the lookup without
    // knowing the grid type. The lambda captures nothing and can outlive this call; go is
    // dereferenced at once and must not be null.
    NR::ComponentUtils::SetGridInfoFinder([](engine::Node* go) -> engine::Component* {
        return go->GetComponentInChildren<TMapEdit::GridInformation>(false);
    });
    return true;
}

}  // namespace QV
