/*
 * Reads a map's logic layer and trick list into integer lists and dictionaries, then writes them
 * as indented JSON. Cell indices count from the corner of the layer's bounds, so the bounds are
 * shrunk before an index is computed. ExportMapData does this through GetPackedTilemapSize, scans
 * the layer once, gathers tricks and flows, and only then starts writing. The single-purpose
 * exports prepare the layer themselves through GetTilemap and can be called alone.
 */
#include "map/export/GridInfoExporter.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/tilemap/TileMap.h"
#include "map/grid/GeneralTrick.h"
#include "map/grid/GridInformation.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// The length is passed explicitly because a string_view need not end in a zero character.
void WriteKey(Writer& w, std::string_view key) {
    w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// An empty list still writes its key, with an empty array as the value.
void WriteInts(Writer& w, std::string_view key, const std::vector<int>& values) {
    WriteKey(w, key);
    w.StartArray();
    for (int v : values) w.Int(v);
    w.EndArray();
}

// Only the member that matches the kind is read. Entries keep the dictionary's own iteration
// order, and a new kind needs a case here, or its key would be written without a value.
void WriteDictionary(Writer& w, const ExportDictionary& dictionary) {
    w.StartObject();
    for (const auto& [key, value] : dictionary) {
        WriteKey(w, key);
        switch (value.kind) {
            case ExportValue::Kind::Int:
                w.Int(value.number);
                break;
            case ExportValue::Kind::Bool:
                w.Bool(value.flag);
                break;
            case ExportValue::Kind::Text:
                w.String(value.text.data(), static_cast<rapidjson::SizeType>(value.text.size()));
                break;
        }
    }
    w.EndObject();
}

}  // namespace

// Changes the layer as well as returning it: indices taken before the bounds were shrunk may no
// longer match those taken after. Null means the grid has no logic layer, and each caller turns
// that into an empty result.
engine::TileMapLayer* GridInfoExporter::GetTilemap(GridInformation& gridInfo, const std::string& /*layer*/) {
    engine::TileMapLayer* logic = gridInfo.LogicLayer();
    if (logic != nullptr) logic->CompressBounds();
    return logic;
}

std::array<int, 2> GridInfoExporter::GetPackedTilemapSize(GridInformation& gridInfo) {
    engine::TileMapLayer* layer = GetTilemap(gridInfo, "logic");
    return layer ? TileMapUtil::CompressSize(*layer) : std::array<int, 2>{0, 0};
}

std::vector<int> GridInfoExporter::ExportPackedWalableList(GridInformation& gridInfo,
                                                           const std::vector<LogicType>* exportTypes) {
    engine::TileMapLayer* layer = GetTilemap(gridInfo, "logic");
    return layer ? TileMapUtil::CompressMap(*layer, exportTypes) : std::vector<int>{};
}

std::vector<int> GridInfoExporter::ExportLogicInfo(GridInformation& gridInfo, const std::string& logicType) {
    std::vector<int> out;
    engine::TileMapLayer* layer = GetTilemap(gridInfo, "logic");
    if (layer == nullptr) return out;
    // The highest index is itself a cell, hence the added one: a maximum of 11 gives 12 cells, 0
    // to 11.
    const int count = TileMapUtil::GetMaxIndex(*layer) + 1;
    for (int i = 0; i < count; ++i) {
        // The cast gives null both for a cell without a tile and for a tile of another type, so
        // one test below covers both.
        const auto* tile =
            dynamic_cast<const engine::SpriteTile*>(layer->GetTile(TileMapUtil::IndexToCell(i, *layer)));
        if (tile != nullptr && tile->Sprite() == logicType) out.push_back(i);
    }
    return out;
}

GridInfoExporter::TrickList GridInfoExporter::ExportTrickList(GridInformation& gridInfo) {
    TrickList out;
    engine::TileMapLayer* layer = GetTilemap(gridInfo, "logic");
    if (layer == nullptr) return out;
    std::unordered_map<int, size_t> slotOf;
    for (TrickBase* trick : gridInfo.GetTrickDic()) {
        // Tricks with no grid are left out, because the cell below is worked out from the grid.
        if (trick == nullptr || !trick->gridInfo.Get()) continue;
        // The trick's posIndex on the prepared layer, found once rather than per trick.
        const int cell = trick->gridInfo.Get() == &gridInfo
                             ? TileMapUtil::CellToIndex(trick->position, *layer)
                             : trick->posIndex();
        // slotOf remembers where a cell sits in out, and out.size() is taken before the append, so
        // it is the index of the entry about to be added. Tricks on cells 7, 3, 7 give two
        // entries: 7 with two dictionaries, then 3 with one.
        auto [it, added] = slotOf.try_emplace(cell, out.size());
        if (added) out.emplace_back(cell, std::vector<ExportDictionary>{});
        out[it->second].second.push_back(trick->Export());
    }
    return out;
}

std::vector<int> GridInfoExporter::ExportFlow(GridInformation& gridInfo) {
    std::vector<int> out;
    std::unordered_set<int> seen;
    for (TrickBase* trick : gridInfo.GetTrickDic()) {
        // A null trick also fails this cast, so no separate null test is needed before GetGuid.
        if (dynamic_cast<GeneralTrick*>(trick) == nullptr) continue;
        const int id = trick->GetGuid();
        // insert reports false for an id already present. Ids 5, 9, 5 yield 5, 9 and one logged
        // error; the export goes on.
        if (!seen.insert(id).second) {
            engine::Log::Error("!!![ERROR] Same GUID: " + std::to_string(id));
            continue;
        }
        out.push_back(id);
    }
    return out;
}

// Expects bounds already shrunk by GetTilemap, because it takes a const layer and uses the bounds
// as they are.
GridInfoExporter::LayerScan GridInfoExporter::ScanLayer(const engine::TileMapLayer& layer) {
    LayerScan out;
    const auto& b = layer.Bounds();
    const int w = std::max(0, b.Width()), count = w * std::max(0, b.Height());
    // One bit per cell, rounded up to whole 32-bit words: 32 cells need one word, 33 need two and
    // none need zero.
    out.walkable.assign(static_cast<size_t>((count + 31) / 32), 0);
    out.walkable2.assign(out.walkable.size(), 0);
    layer.ForEachTile([&](const glm::ivec3& cell, const engine::Tile& tile) {
        const auto* sprite = dynamic_cast<const engine::SpriteTile*>(&tile);
        // A cell outside the bounds would give an index beyond the bit maps or one belonging to
        // another cell.
        if (sprite == nullptr || !b.Contains(cell)) return;
        // Rows run along x, counted from the minimum corner. With minimum (-2, -1) and width 5,
        // cell (1, 1) becomes 2 * 5 + 3 = 13.
        const int i = (cell.y - b.min.y) * w + (cell.x - b.min.x);
        const std::string& name = sprite->Sprite();
        // An obstacle's bit stays 0, the same as an unpainted cell, so the file does not tell them
        // apart.
        if (name == LogicTypeName(LogicType::obstacle)) return;
        TileMapUtil::WriteIntMap(out.walkable, i, 32);
        // walkable_2 cells are set in both maps, and born and ladder cells count as walkable too.
        if (name == LogicTypeName(LogicType::walkable_2)) TileMapUtil::WriteIntMap(out.walkable2, i, 32);
        if (name == LogicTypeName(LogicType::born)) out.born.push_back(i);
        if (name == LogicTypeName(LogicType::ladder)) out.ladder.push_back(i);
        if (name == LogicTypeName(LogicType::hide_ladder)) out.hideLadder.push_back(i);
    });
    return out;
}

std::string GridInfoExporter::ExportMapData(engine::Node* mapPrefab, const std::string& md5) {
    if (mapPrefab == nullptr) {
        engine::Log::Error("no GridInformation on null");
        return {};
    }
    auto* gridInfo = mapPrefab->GetComponent<GridInformation>();
    if (gridInfo == nullptr) {
        // The caller gets nothing to mistake for JSON.
        engine::Log::Error("no GridInformation on " + mapPrefab->Name());
        return {};
    }
    // The layer is prepared once and read in one pass: the same values as the operations one by one.
    const std::array<int, 2> size = GetPackedTilemapSize(*gridInfo);
    engine::TileMapLayer* logic = gridInfo->LogicLayer();
    // Must follow GetPackedTilemapSize, which shrinks the bounds this scan counts from. Without a
    // logic layer the size is 0 by 0 and all five lists are empty.
    const LayerScan scan = logic ? ScanLayer(*logic) : LayerScan{};
    const std::vector<int>& walkable = scan.walkable;
    const std::vector<int>& walkable2 = scan.walkable2;
    const std::vector<int>& born = scan.born;
    const std::vector<int>& ladder = scan.ladder;
    const std::vector<int>& hideLadder = scan.hideLadder;
    const TrickList tricks = ExportTrickList(*gridInfo);
    const std::vector<int> flows = ExportFlow(*gridInfo);

    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetIndent(' ', 2);
    w.StartObject();
    WriteKey(w, "Version");
    w.String(md5.data(), static_cast<rapidjson::SizeType>(md5.size()));
    WriteKey(w, "id");
    const std::string& id = mapPrefab->Name();
    w.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
    WriteKey(w, "compressWidth");
    w.Int(size[0]);
    WriteKey(w, "compressHeight");
    w.Int(size[1]);
    WriteInts(w, "walkable", walkable);
    WriteInts(w, "walkable_2", walkable2);
    WriteInts(w, "born", born);
    // The two ladder keys are left out when there is nothing to list, unlike walkable, walkable_2
    // and born, so a reader has to accept their absence.
    if (!ladder.empty()) WriteInts(w, "ladder", ladder);
    if (!hideLadder.empty()) WriteInts(w, "hide_ladder", hideLadder);
    WriteKey(w, "tricks");
    w.StartObject();
    for (const auto& [cell, dictionaries] : tricks) {
        // JSON keys are strings, so cell 7 is written as "7".
        WriteKey(w, std::to_string(cell));
        w.StartArray();
        for (const ExportDictionary& d : dictionaries) WriteDictionary(w, d);
        w.EndArray();
    }
    w.EndObject();
    // The flows object serves as a set: ids 5 and 9 become the keys "5" and "9", each with a null
    // value.
    WriteKey(w, "flows");
    w.StartObject();
    for (int flow : flows) {
        WriteKey(w, std::to_string(flow));
        w.Null();
    }
    w.EndObject();
    w.EndObject();
    // The text is copied out because the buffer is local to this call.
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace QV::TMapEdit
