// How scripts see the raid-map generator: the seeded generator, the steps on the generator's own chunks,
// joints and tree, and the resource pool. Positions cross as {x, y, z}.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "map/generator/MapGenerater.h"
#include "map/generator/MapGeneraterUtil.h"
#include "map/generator/MapResourcePool.h"
#include "map/grid/GridInformation.h"
#include "map/wrap_Map.h"

namespace QV {

namespace {

using namespace TMapEdit;
using Positions = std::vector<glm::ivec3>;

// Copies the positions in cell order, so a script that edits the result leaves the generator's
// cells as they were. Every entry must be non-null, as each is dereferenced unchecked.
Positions PositionsOf(const HexChunckCells& cells) {
    Positions out;
    out.reserve(cells.size());
    for (const auto& c : cells) out.push_back(c->axialPos);
    return out;
}

}  // namespace

void WrapGenerator(binding::LuaEnv& env) {
    // Range advances the same sequence that Shuffle draws from, so one extra call from a script
    // changes the shuffles after it. Reseeding restarts that sequence for all users, not just for
    // the calling script.
    binding::ClassBinder<MapGeneraterUtil>(env, "QV.TMapEdit.MapGeneraterUtil")
        .StaticFunction("RefreshRandomSeed", &MapGeneraterUtil::RefreshRandomSeed)
        .StaticFunction("Range", &MapGeneraterUtil::Range);
    using G = MapGenerater;
    // The lambdas fill in the chunks, joints and tree from g itself, so a script passes at most
    // the blocked positions and a distance. Joints and Appends are rebuilt on each read; a script
    // that loops over them should read them once.
    binding::ClassBinder<G>(env, "QV.TMapEdit.MapGenerater")
        .Constructor<GridInformation*>()
        .Property("Valid", &G::Valid)
        .Property("ChunckCount", [](const G& g) { return static_cast<int>(g.Chuncks().size()); })
        .Property("Joints", [](const G& g) { return PositionsOf(g.Joints()); })
        .Property("Appends", [](const G& g) { return PositionsOf(g.Appends()); })
        .Property("BattleIdxes", [](const G& g) { return g.BattleIdxes(); })
        .Method("PaintLogicTile", &G::PaintLogicTile)
        .Method("LinkChuncks", &G::LinkChuncks)
        .Method("CreateBornPoint", [](G& g, Positions blocks,
                                      int dis) { return g.CreateBornPoint(g.MutableChuncks(), blocks, dis); })
        .Method("CreateLadderPoint",
                [](G& g, Positions blocks, int dis) {
                    // blocks is the lambda's own copy, so changes made to it during the step don't
                    // reach the caller, while the chunks passed are the generator's own.
                    return g.CreateLadderPoint(g.MutableChuncks(), blocks, dis);
                })
        .Method("CreateHideLadderPoint",
                [](G& g, Positions blocks, int dis) {
                    return g.CreateHideLadderPoint(g.MutableChuncks(), blocks, dis);
                })
        // Over the tree between the joints, as the tools run it.
        .Method("CreateBattlePoints", [](G& g) { return g.CreateBattlePoints(g.Mst(), g.Joints()); })
        .Method("CreateTrickPoint", [](G& g, Positions blocks) { g.CreateTrickPoint(blocks, g.Chuncks()); })
        .Method("PaintFloor", &G::PaintFloor)
        .Method("PaintBuildings", &G::PaintBuildings)
        .Method("PaintTricks", &G::PaintTricks);
    using P = MapResourcePool;
    // The pool is a function-local static that must not be deleted, hence the deleter that does
    // nothing. Each read makes a new shared_ptr to the same pool.
    binding::ClassBinder<P>(env, "QV.TMapEdit.MapResourcePool")
        .StaticProperty("Instance", [] { return std::shared_ptr<P>(&P::Instance(), [](P*) {}); })
        .Property("folder", [](const P& p) { return p.folder; })
        .Method("Init", &P::Init)
        .Method("GetPathes", [](const P& p, int type) -> std::optional<std::vector<std::string>> {
            // The list is copied out, so what the script holds survives a later Init that clears
            // the pool.
            if (const auto* paths = p.GetPathes(type)) return *paths;
            return std::nullopt;
        });
}

}  // namespace QV
