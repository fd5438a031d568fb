/*
 * Binds the map's C++ classes to Lua: tile layers, the grid, hex cells, tricks and path finding,
 * and starts the registration of the classes bound in the other wrap files. Arguments are
 * converted and checked on the way in, so that a nil layer or an unknown logic type becomes an
 * error naming the argument. Results are turned into plain tables, optionals or handles on the way
 * out, and pooled path lists are copied and returned to their pool. RegisterMapScriptClasses is
 * the entry point; it runs the Wrap functions first and then adds a helper to the QV.Utils table
 * if that table exists.
 */
#include "map/wrap_Map.h"

#include <charconv>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "engine/anim/Animator.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GeneralTrick.h"
#include "map/grid/GridInformation.h"
#include "map/grid/PrefabTile.h"
#include "map/grid/TileMapObj.h"
#include "map/hex/TileMapUtil.h"
#include "map/path/HexCell.h"
#include "map/path/PathFindingHelper.h"

namespace QV::TMapEdit::detail {

// What scripts pass to TrickBase.SetPosition, which the design overloads: a cell index or a cell {x, y, z}.
struct IndexOrCell {
    // Empty when the script passed a table; SetPosition tests this first and reads cell only if
    // there is no index.
    std::optional<int> index;
    glm::ivec3 cell{0};
};

}  // namespace QV::TMapEdit::detail

template <>
struct binding::Stack<QV::TMapEdit::detail::IndexOrCell> {
    // Accepts a number or a table and throws for the rest, so the zero default of cell is never
    // mistaken for a position the script gave.
    static QV::TMapEdit::detail::IndexOrCell Get(lua_State* L, int index) {
        QV::TMapEdit::detail::IndexOrCell out;
        // The actual type is tested, so a numeric string such as "5" is refused with the type
        // error and not converted to an index.
        if (lua_type(L, index) == LUA_TNUMBER)
            out.index = Stack<int>::Get(L, index);
        else if (lua_type(L, index) == LUA_TTABLE)
            out.cell = Stack<glm::ivec3>::Get(L, index);
        else
            detail::ThrowTypeError(L, index, "cell index or array of 3 numbers");
        return out;
    }
};

namespace QV {

namespace {

using namespace TMapEdit;
using Layer = engine::TileMapLayer;
using CellList = std::optional<std::vector<HexCell*>>;

// Scripts get a table of the nodes; the pooled list goes straight back to the pool.
CellList ToScript(HexCellListPtr list) {
    // A null list becomes an empty optional, which keeps "no list" apart from a list with no
    // nodes.
    if (!list) return std::nullopt;
    // The copy has to come before the recycling, since the list is given up there. Only pointers
    // are copied, so the table refers to the same HexCell objects as the grid's search.
    std::vector<HexCell*> out(list->begin(), list->end());
    // Moving the pointer hands over ownership; list must not be used after this.
    GridInformation::RecyclePath(std::move(list));
    return out;
}

// A nil layer would be dereferenced: scripts get an error naming it instead.
Layer& LayerArg(Layer* layer) {
    // The message has the parameter name 'layer' fixed in it, so a parameter of another name needs
    // its own check, as gridInfo has in InitPathFingding.
    if (layer == nullptr)
        throw std::invalid_argument("bad argument 'layer' (TileMapLayer expected, got nil)");
    return *layer;
}

}  // namespace

// Scripts name the logic types ("walkable", "obstacle", ...); numbers still stand for their members.
std::vector<LogicType> LogicTypesArg(const std::vector<std::string>& names) {
    // The result keeps the order and the duplicates of names. One bad entry throws and the whole
    // list is lost, so callers never work with a partial filter.
    std::vector<LogicType> types;
    types.reserve(names.size());
    for (const std::string& name : names) {
        // Names are tried before numbers, so text is parsed as a number only when it is not a
        // known name.
        if (auto type = LogicTypeByName(name)) {
            types.push_back(*type);
            continue;
        }
        int number = 0;
        // from_chars reports where it stopped and skips no leading spaces, which allows a strict
        // test below.
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
        // The whole string must be used up: "12" passes, "12a" stops after the 2 and is refused,
        // and an empty string or a number too large for int fails through ec.
        if (ec != std::errc() || end != name.data() + name.size())
            throw std::invalid_argument("bad argument 'exportTypes' (unknown LogicType '" + name + "')");
        types.push_back(static_cast<LogicType>(number));
    }
    return types;
}

// A trick's export as a table by key (the C++ dictionary keeps the key order for the grid file).
binding::LuaTable ExportToScript(const binding::LuaEnv& env, const ExportDictionary& dictionary) {
    // The dictionary's key order does not survive here, as Lua tables are unordered; scripts that
    // need an order must sort the keys.
    binding::LuaTable table = env.NewTable();
    for (const auto& [key, value] : dictionary) {
        // kind tells which member of the value is meaningful, and the matching one is stored so
        // that scripts see a number, a boolean or a string. A kind added to ExportValue needs a
        // case here, or its keys will be missing from the table.
        switch (value.kind) {
            case ExportValue::Kind::Int:
                table.Set(key, value.number);
                break;
            case ExportValue::Kind::Bool:
                table.Set(key, value.flag);
                break;
            case ExportValue::Kind::Text:
                table.Set(key, value.text);
                break;
        }
    }
    return table;
}

namespace {

// Exposes the tile layer, with sortingOrder and color as properties built from their getter and
// setter pairs.
void WrapLayer(binding::LuaEnv& env) {
    binding::ClassBinder<Layer>(env, "engine.TileMapLayer")
        .Method("CompressBounds", &Layer::CompressBounds)
        .Property("sortingOrder", &Layer::SortingOrder, &Layer::SetSortingOrder)
        .Property("color", &Layer::Color, &Layer::SetColor)
        .Method("GetTile", [](const Layer& l, glm::ivec3 cell) { return l.GetTile(cell); })
        .Method("GetInstantiatedObject", &Layer::GetInstantiatedObject)
        .Method("GetSprite", [](const Layer& l, glm::ivec3 cell) -> std::optional<std::string> {
            // The cast also yields null for a null tile, so a cell without a tile and a tile of
            // another class both give an empty result.
            if (const auto* tile = dynamic_cast<const engine::SpriteTile*>(l.GetTile(cell)))
                return tile->Sprite();
            return std::nullopt;
        });
}

// Reading takes the field directly, while writing goes through SetPrefab; binding the field itself
// would let scripts bypass that method.
void WrapPrefabTile(binding::LuaEnv& env) {
    binding::ClassBinder<PrefabTile>(env, "QV.TMapEdit.PrefabTile")
        .Property(
            "Prefab", [](const PrefabTile& t) { return t.prefab; },
            [](PrefabTile& t, engine::Node* node) { t.SetPrefab(node); });
}

// Layers arrive as pointers because a script can pass nil. Each lambda that needs a layer sends it
// through LayerArg before making the call with a reference.
void WrapTileMapUtil(binding::LuaEnv& env) {
    using U = TileMapUtil;
    binding::ClassBinder<U>(env, "QV.TMapEdit.TileMapUtil")
        .StaticFunction("PackGridPos", [](glm::ivec3 c) { return U::PackGridPos(c); })
        .StaticFunction("UnpackGridPos", &U::UnpackGridPos)
        .StaticFunction("AxialToCubeCoordinate", &U::AxialToCubeCoordinate)
        .StaticFunction("CubeToAxialCoordinate", [](glm::ivec3 c) { return U::CubeToAxialCoordinate(c); })
        .StaticFunction("CompressSize",
                        [](Layer* l) {
                            // The result is copied into a vector so that scripts receive it as a
                            // list.
                            const auto size = U::CompressSize(LayerArg(l));
                            return std::vector<int>(size.begin(), size.end());
                        })
        .StaticFunction("CompressMap",
                        [](Layer* l, std::optional<std::vector<std::string>> types) {
                            // An omitted list is passed on as a null pointer, while an empty table
                            // becomes a pointer to an empty vector. CompressMap can therefore tell
                            // "no list given" from "nothing listed".
                            if (!types) return U::CompressMap(LayerArg(l), nullptr);
                            // The converted list needs a name, since its address is passed on and
                            // must stay valid until CompressMap returns.
                            const std::vector<LogicType> listed = LogicTypesArg(*types);
                            return U::CompressMap(LayerArg(l), &listed);
                        })
        .StaticFunction("GetWalkableList", &U::GetWalkableList)
        .StaticFunction("IndexToCell", [](int i, Layer* l) { return U::IndexToCell(i, LayerArg(l)); })
        .StaticFunction("CellToIndex", [](glm::ivec3 c, Layer* l) { return U::CellToIndex(c, LayerArg(l)); })
        .StaticFunction("ValidCell", [](glm::ivec3 c, Layer* l) { return U::ValidCell(c, LayerArg(l)); })
        .StaticFunction("CellToWorldPos",
                        [](glm::ivec3 c, Layer* l) { return U::CellToWorldPos(c, LayerArg(l)); })
        .StaticFunction("IndexToWorldPos", [](int i, Layer* l) { return U::IndexToWorldPos(i, LayerArg(l)); })
        .StaticFunction("GetNeighborCubeCo", &U::GetNeighborCubeCo)
        .StaticFunction("GetIndicesByDistance",
                        [](std::vector<int> centers, int dis, Layer* l) {
                            // centers is this call's own copy of the script's table, so nothing
                            // done to it here shows on the script side.
                            return U::GetIndicesByDistance(centers, dis, LayerArg(l));
                        })
        .StaticFunction("GetCubePosByDistance", &U::GetCubePosByDistance)
        .StaticFunction("GetMaxIndex", [](Layer* l) { return U::GetMaxIndex(LayerArg(l)); })
        .StaticFunction("GetMapBoundsWolrdPos",
                        [](Layer* l) {
                            // Copied into a vector for the same reason as in CompressSize.
                            const auto b = U::GetMapBoundsWolrdPos(LayerArg(l));
                            return std::vector<glm::vec3>(b.begin(), b.end());
                        })
        .StaticFunction("InitPathFingding",
                        [](GridInformation* g) {
                            // The grid is about to be dereferenced, so nil has to be caught first
                            // and reported under this parameter's name.
                            if (g == nullptr)
                                throw std::invalid_argument(
                                    "bad argument 'gridInfo' (GridInformation expected, got nil)");
                            U::InitPathFingding(*g);
                        })
        .Enum("HexDirection", {std::pair{"NE", HexDirection::NE}, std::pair{"E", HexDirection::E},
                               std::pair{"SE", HexDirection::SE}, std::pair{"SW", HexDirection::SW},
                               std::pair{"W", HexDirection::W}, std::pair{"NW", HexDirection::NW}});
}

// Binds the grid mostly by direct member pointers. GetFindPath is wrapped because its pooled list
// has to pass through ToScript, and RecyclePath remains callable but does nothing, so a script
// that calls it after a search and one that does not behave alike.
void WrapGrid(binding::LuaEnv& env) {
    using G = GridInformation;
    binding::ClassBinder<G>(env, "QV.TMapEdit.GridInformation")
        .Property("trickGUIDTrace", &G::trickGUIDTrace)
        .Property("width", &G::width)
        .Property("height", &G::height)
        .Method("GetLayerByName", &G::GetLayerByName)
        .Method("InitMap", &G::InitMap)
        .Method("GetWalkable", &G::GetWalkable)
        .Method("GetCellCenterWorldPos", &G::GetCellCenterWorldPos)
        .Method("GeIndexByWorldPos", &G::GeIndexByWorldPos)
        .Method("GetWorldPosByIndex", &G::GetWorldPosByIndex)
        .Method("GetIndicesByDistance", &G::GetIndicesByDistance)
        .Method("GetNeighborAtDistance", &G::GetNeighborAtDistance)
        .Method("GetMaxIndex", &G::GetMaxIndex)
        .Method("SetLayerActive", &G::SetLayerActive)
        .Method("GetTrickGUID", &G::GetTrickGUID)
        .StaticFunction("GetSortingOrder", &G::GetSortingOrder)
        .Method("RefreshTricks", &G::RefreshTricks)
        .Method("RefreshWalkableListByTricks", &G::RefreshWalkableListByTricks)
        .Method("RefreshSearchCost", &G::RefreshSearchCost)
        .Method("SearchCost", &G::SearchCost)
        .Method("DestroyTrick", &G::DestroyTrick)
        .Method("InitPathFinding", &G::InitPathFinding)
        .Method("SetWalkable", &G::SetWalkable)
        .Method("SetSearchCost", &G::SetSearchCost)
        .Method("GetFindPath", [](G& g, int from, int to) { return ToScript(g.GetFindPath(from, to)); })
        .Method("GetHexCell", &G::GetHexCell)
        // The list a script holds is its own table; nothing is pooled on this side.
        .Method("RecyclePath", [](G&, std::optional<std::vector<HexCell*>>) {})
        .Method("GetAdjecentIndex", &G::GetAdjecentIndex);
}

// Binds hex cells as something to inspect: the search fields are given as getters without setters,
// so scripts can read the cost, distance or pathFrom of a cell but not assign them here.
void WrapCells(binding::LuaEnv& env) {
    // Heuristic takes its argument by pointer and answers 0 for nil, since the C++ method needs a
    // reference to a real cell.
    binding::ClassBinder<HexCell>(env, "QV.TMapEdit.HexCell")
        .Property("posIndex", [](const HexCell& c) { return c.posIndex; })
        .Property("cost", [](const HexCell& c) { return c.cost; })
        .Property("distance", [](const HexCell& c) { return c.distance; })
        .Property("searchHeuristic", [](const HexCell& c) { return c.searchHeuristic; })
        .Property("SearchPhase", &HexCell::SearchPhase)
        .Property("SearchPriority", &HexCell::SearchPriority)
        .Property("AxialCoordinates", &HexCell::AxialCoordinates)
        .Property("CubeCoordinates", &HexCell::CubeCoordinates)
        .Property("WolrdPos", &HexCell::WolrdPos)
        .Property("pathFrom", [](const HexCell& c) { return c.pathFrom; })
        .Method("GetNeighborByInt", &HexCell::GetNeighborByInt)
        .Method("Heuristic",
                [](const HexCell& c, HexCell* other) { return other ? c.Heuristic(*other) : 0; });
}

// Registers the base class of tricks first, then the two derived classes that name it as their
// base. Export captures env by reference, so the environment must outlive the functions bound
// here.
void WrapTricks(binding::LuaEnv& env) {
    // guid has only a getter, while tag and posIndex are bound as fields that can be written.
    // Assigning posIndex changes just the number; SetPosition is the call that goes through the
    // trick's own code.
    binding::ClassBinder<TrickBase>(env, "QV.TMapEdit.TrickBase")
        .Property("guid", [](const TrickBase& t) { return t.guid; })
        .Property("tag", &TrickBase::tag)
        .Property("posIndex", &TrickBase::posIndex)
        .Method("SetPosition",
                [](TrickBase& t, const detail::IndexOrCell& at) {
                    // The argument reader has already refused other types, so a missing index
                    // means that cell was filled. SetPositionCell skips this choice for scripts
                    // that always pass a cell.
                    if (at.index)
                        t.SetPosition(*at.index);
                    else
                        t.SetPosition(at.cell);
                })
        .Method("SetPositionCell", [](TrickBase& t, glm::ivec3 cell) { t.SetPosition(cell); })
        .Method("SetWalkable", &TrickBase::SetWalkable)
        .Method("SetTouchable", &TrickBase::SetTouchable)
        .Method("SetCost", &TrickBase::SetCost)
        .Method("GetWalkable", &TrickBase::GetWalkable)
        .Method("GetTouchable", &TrickBase::GetTouchable)
        .Method("GetGuid", &TrickBase::GetGuid)
        .Method("GetCost", &TrickBase::GetCost)
        .Method("BindGridInfo", &TrickBase::BindGridInfo)
        .Method("ChangeScale", &TrickBase::ChangeScale)
        .Method("SetActive", &TrickBase::SetActive)
        .Method("IsActive", &TrickBase::IsActive)
        .Method("Export", [&env](const TrickBase& t) { return ExportToScript(env, t.Export()); })
        .Method("SetValid", &TrickBase::SetValid)
        .Method("IsValid", &TrickBase::IsValid);
    // Only the member that TrickChoice adds is listed; the rest comes through the base.
    binding::ClassBinder<TrickChoice>(env, "QV.TMapEdit.TrickChoice")
        .Base<TrickBase>()
        .Property("choiceTirckType", &TrickChoice::choiceTirckType);
    using G = GeneralTrick;
    // meshes and materials are given as getters alone, while the isDefault flags and
    // generalTrickType are bound as writable fields.
    binding::ClassBinder<G>(env, "QV.TMapEdit.GeneralTrick")
        .Base<TrickBase>()
        .Property("meshes", [](const G& t) { return t.meshes; })
        .Property("materials", [](const G& t) { return t.materials; })
        .Property("isDefaultDisplay", &G::isDefaultDisplay)
        .Property("isDefaultActive", &G::isDefaultActive)
        .Property("generalTrickType", &G::generalTrickType)
        .Method("SetMash", &G::SetMash)
        .Method("GetMashCount", &G::GetMashCount)
        .Method("PlayAnimation", &G::PlayAnimation)
        .Method("GetAnimator", &G::GetAnimator)
        .Method("GetActiveGameObjects", [](const G& t) { return t.GetActiveGameObjects(); })
        .Method("DisplayChildByIndex", &G::DisplayChildByIndex)
        .Method("GetDefaultActive", &G::GetDefaultActive)
        .Method("GetDefaultDisplay", &G::GetDefaultDisplay)
        .Method("GetExtendAttributes", [](const G& t) { return t.GetExtendAttributes(); })
        .Method("GetGeneraTickatExtendList", [](const G& t) { return t.GetGeneraTickatExtendList(); })
        .Method("ExportFlow", [](const G&) { return nullptr; });
}

// A raw Lua C function: it ignores its arguments and makes a new table on each call, so no two
// callers share a list.
int CreateHexCellList(lua_State* L) {
    lua_newtable(L);
    // The return value is the number of results Lua takes from the top of the stack, here the
    // table just pushed.
    return 1;
}

}  // namespace

// Binds the path finding helper. The two path callbacks already have a signature scripts can
// supply and are moved in as they are, while the path result callback needs an adapter for its
// list type.
void WrapHelper(binding::LuaEnv& env) {
    using H = PathFindingHelper;
    using Action = std::function<void(int)>;
    binding::ClassBinder<H>(env, "QV.TMapEdit.PathFindingHelper")
        .Property(
            "setPathFrom", [](const H& h) { return h.setPathFrom; },
            [](H& h, Action a) { h.setPathFrom = std::move(a); })
        .Property(
            "setPathTo", [](const H& h) { return h.setPathTo; },
            [](H& h, Action a) { h.setPathTo = std::move(a); })
        .Method("SetPathFindCallback",
                [](H& h, std::function<void(std::vector<HexCell*>)> action) {
                    // Nil clears the callback. Without this test an empty function would be
                    // wrapped in a callable lambda and fail when a path is found.
                    if (!action) return h.SetPathFindCallback(nullptr);
                    // The lambda owns the script function for as long as the helper keeps the
                    // callback.
                    h.SetPathFindCallback([action = std::move(action)](const HexCellList& list) {
                        // The script gets its own table of cell handles, so it may keep or change
                        // it without touching the helper's list.
                        action(std::vector<HexCell*>(list.begin(), list.end()));
                    });
                })
        .Method("PickCell", &H::PickCell)
        .Method("Click", &H::Click)
        .Property(
            "textTemplate", [](const H& h) { return h.textTemplate; },
            [](H& h, engine::Node* node) { h.textTemplate = node; })
        .Property("FontSize", &H::FontSize, &H::SetFontSize)
        .Method("SetLabel", &H::SetLabel)
        .Method("Reset", &H::Reset);
}

// Call this once the Lua state is up. The helper at the end is added by hand because it belongs to
// a plain table and not to a bound class.
void RegisterMapScriptClasses(binding::LuaEnv& env) {
    WrapLayer(env);
    WrapPrefabTile(env);
    WrapHelper(env);
    WrapTileMapUtil(env);
    WrapGrid(env);
    WrapCells(env);
    WrapTricks(env);
    WrapStateMachine(env);
    WrapTimeOfDay(env);
    WrapSceneProxies(env);
    WrapMapCameras(env);
    WrapExport(env);
    WrapGenerator(env);
    WrapStreamingMap(env);
    // QV.Utils hands out lists of the map's cells: a fresh table the scripts fill with HexCell handles.
    lua_State* L = env.State();
    binding::detail::CallScope scope(env.SharedState().get());
    // The lookup runs after the Wrap calls, so QV.Utils has to exist by then; if either level is
    // not a table, the helper is left out without an error.
    lua_getglobal(L, "QV");
    // Indexing a nil value with lua_getfield would raise a Lua error, hence the test at each
    // level.
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "Utils");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, &CreateHexCellList);
            // Takes the function off the stack and stores it in Utils, which lies at -2 while the
            // function is at -1.
            lua_setfield(L, -2, "CreateHexCellList");
        }
        // Removes whatever the "Utils" lookup pushed, table or not, so it stands outside the inner
        // test.
        lua_pop(L, 1);
    }
    // Removes the QV value and leaves the stack as it was found. From height h, the steps give h+1
    // for QV, h+2 for Utils and h+3 for the function, then h+2, h+1 and h again.
    lua_pop(L, 1);
}

}  // namespace QV
