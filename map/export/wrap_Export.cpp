// How scripts see the grid export and the small map holders.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/core/Node.h"
#include "map/export/DungeonRayCastProxy.h"
#include "map/export/GridInfoExporter.h"
#include "map/export/MapUIFitter.h"
#include "map/export/SceneMap.h"
#include "map/export/TrialMapHolder.h"
#include "map/grid/GridInformation.h"
#include "map/wrap_Map.h"

namespace QV {

namespace {

using TMapEdit::GridInformation;

// The exporter takes the grid by reference, so nil has to be stopped before it is dereferenced.
// The exception names the argument for the script's author.
GridInformation& GridArg(GridInformation* grid) {
    if (grid == nullptr)
        throw std::invalid_argument("bad argument 'gridInfo' (GridInformation expected, got nil)");
    return *grid;
}

// The lambdas that build tables keep a reference to env, so env must outlive the functions
// registered here.
void WrapExporter(binding::LuaEnv& env) {
    using E = TMapEdit::GridInfoExporter;
    binding::ClassBinder<E>(env, "QV.TMapEdit.GridInfoExporter")
        .StaticFunction("ExportMapData",
                        [](engine::Node* prefab, std::string md5) { return E::ExportMapData(prefab, md5); })
        .StaticFunction("GetPackedTilemapSize",
                        [](GridInformation* g) {
                            // The fixed pair is copied into a vector, which crosses as an array
                            // with the width first and the height second.
                            const auto size = E::GetPackedTilemapSize(GridArg(g));
                            return std::vector<int>(size.begin(), size.end());
                        })
        .StaticFunction("ExportPackedWalableList",
                        [](GridInformation* g, std::optional<std::vector<std::string>> types) {
                            // Leaving the list out passes a null pointer, which selects every
                            // logic tile but obstacles. An empty list is not the same thing: it
                            // goes on as a list with no types in it.
                            if (!types) return E::ExportPackedWalableList(GridArg(g), nullptr);
                            // The converted list is a named local because the exporter receives
                            // its address and needs it alive during the call.
                            const std::vector<TMapEdit::LogicType> listed = LogicTypesArg(*types);
                            return E::ExportPackedWalableList(GridArg(g), &listed);
                        })
        .StaticFunction(
            "ExportLogicInfo",
            [](GridInformation* g, std::string type) { return E::ExportLogicInfo(GridArg(g), type); })
        // Keyed by cell index; each value an array of the tricks' tables in trick-list order.
        .StaticFunction("ExportTrickList",
                        [&env](GridInformation* g) {
                            // The C++ list is ordered by each cell's first trick, but a Lua table
                            // keeps no such order for its keys. Only the order within one cell's
                            // array survives.
                            binding::LuaTable out = env.NewTable();
                            for (const auto& [cell, dictionaries] : E::ExportTrickList(GridArg(g))) {
                                binding::LuaTable list = env.NewTable();
                                int n = 0;
                                // n is raised before use, so the array starts at 1 as Lua expects.
                                for (const auto& d : dictionaries) list.Set(++n, ExportToScript(env, d));
                                // The key is the number itself, not a string as in the JSON file.
                                // Cells can be 0 or have gaps between them, so scripts should walk
                                // the result with pairs rather than by length.
                                out.Set(cell, list);
                            }
                            return out;
                        })
        // Keyed by id, as the file has them; the values are true (a Lua table cannot hold nil).
        .StaticFunction("ExportFlow", [&env](GridInformation* g) {
            binding::LuaTable out = env.NewTable();
            // Scripts can test membership directly: with ids 5 and 9, out[5] is true and out[6] is
            // nil.
            for (int id : E::ExportFlow(GridArg(g))) out.Set(id, true);
            return out;
        });
}

// Registers the components and the scene table that scripts use directly. DungeonRayCastProxy and
// MapUIFitter go under bare names, without the namespace prefix the others carry, and scripts must
// use them as written.
void WrapHolders(binding::LuaEnv& env) {
    binding::ClassBinder<TMapEdit::DungeonRayCastProxy>(env, "DungeonRayCastProxy")
        .Method("ClickPointIndex", &TMapEdit::DungeonRayCastProxy::ClickPointIndex);
    // Reading Instance for the first time starts the load, so a lookup right after it may still
    // give (0, 0, 0). Loaded is not bound, so a script cannot ask whether the table is ready.
    binding::ClassBinder<SceneMap>(env, "QV.SceneMap")
        // The instance lives to the end of the process: scripts hold it without owning it.
        .StaticProperty("Instance",
                        [] { return std::shared_ptr<SceneMap>(&SceneMap::Instance(), [](SceneMap*) {}); })
        .Method("GetSceneCoordinate", &SceneMap::GetSceneCoordinate);
    using namespace Components::TrialMap;
    // This clickCallback is the same field that the holder's AddClickCallback fills, so whichever
    // is set last wins. Index is not bound; a script learns a point's number from the callback.
    binding::ClassBinder<TrialCheckPoint>(env, "QV.Components.TrialMap.TrialCheckPoint")
        .Property(
            "clickCallback", [](const TrialCheckPoint& p) { return p.clickCallback; },
            [](TrialCheckPoint& p, std::function<void(int)> f) { p.clickCallback = std::move(f); })
        .Property("checkPointAid", &TrialCheckPoint::checkPointAid)
        .Method("SetIndex", &TrialCheckPoint::SetIndex);
    // The two lookups count differently. The number given to a click callback fits GetPosition as
    // it is, but GetGameObjectOnPos needs one less: for point 3, pass 3 to the first and 2 to the
    // second.
    binding::ClassBinder<TrialMapHolder>(env, "QV.Components.TrialMap.TrialMapHolder")
        .Property("camera", &TrialMapHolder::camera)
        .Property("hud", &TrialMapHolder::hud)
        .Property("checkPoints", &TrialMapHolder::checkPoints)
        .Property("originCameraPos", &TrialMapHolder::originCameraPos)
        .Property("cameraRange", &TrialMapHolder::cameraRange)
        .Method("InitCheckPoints", &TrialMapHolder::InitCheckPoints)
        .Method("GetGameObjectOnPos", &TrialMapHolder::GetGameObjectOnPos)
        .Method("AddClickCallback", &TrialMapHolder::AddClickCallback)
        .Method("GetPosition", &TrialMapHolder::GetPosition);
    using F = TMapEdit::MapUIFitter;
    // Binds the fields alone, under the same spellings as in the class description, so both lists
    // need the same change when a field is added.
    binding::ClassBinder<F>(env, "MapUIFitter")
        .Property("bg", &F::bg)
        .Property("bgOffset", &F::bgOffset)
        .Property("minSizex", &F::minSizex)
        .Property("LeftGo", &F::LeftGo)
        .Property("LeftOffset", &F::LeftOffset)
        .Property("RightGo", &F::RightGo)
        .Property("rightOffset", &F::rightOffset)
        .Property("textBgFitter", &F::textBgFitter);
}

}  // namespace

// The one entry point for this group, called with the environment that is to receive the names.
void WrapExport(binding::LuaEnv& env) {
    WrapExporter(env);
    WrapHolders(env);
}

}  // namespace QV
