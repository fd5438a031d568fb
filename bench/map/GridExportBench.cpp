// Exporting a painted map's grid JSON (its logic layer scanned, tricks gathered, the file written) against
// writing the same values, already at hand, with RapidJSON's indented writer, at several map sizes with
// 2,000 tricks.

#include <benchmark/benchmark.h>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/content/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/tilemap/TileMap.h"
#include "map/export/GridInfoExporter.h"
#include "map/grid/GridInformation.h"
#include "map/grid/TileMapObj.h"

namespace {

using namespace QV::TMapEdit;

// A painted map for one benchmark run. The nodes are kept as bare pointers, and player is the
// first member, so it is constructed before the constructor body creates them.
struct Map {
    explicit Map(int side) {
        engine::Log::SetConsoleEnabled(false);
        engine::RegisterEngineComponents();
        root = engine::Node::Create("Bench");
        grid = root->AddComponent<GridInformation>();
        auto* logic = engine::Node::Create("logic", root)->AddComponent<engine::TileMapLayer>();
        // The fixed seed gives both benchmarks the same tiles and tricks for the same side, so
        // they work on the same values.
        std::mt19937 random(3u);
        // Repeated names act as weights: a cell is walkable with a chance of 3 in 7, and each
        // other sprite has 1 in 7.
        const char* sprites[] = {"walkable",   "walkable", "walkable", "obstacle",
                                 "walkable_2", "born",     "ladder"};
        std::vector<std::shared_ptr<engine::SpriteTile>> tiles;
        for (const char* s : sprites) tiles.push_back(std::make_shared<engine::SpriteTile>(s, s));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) logic->SetTile({x, y, 0}, tiles[random() % tiles.size()]);
        logic->CompressBounds();
        for (int i = 0; i < 2000; ++i) {
            auto* trick = engine::Node::Create("t", root)->AddComponent<TrickChoice>();
            trick->BindGridInfo(grid);
            // A cell index from 0 to side * side - 1, so 0 to 4,095 for side 64. Indices can
            // repeat, so one cell may hold several tricks.
            trick->SetPosition(static_cast<int>(random() % static_cast<unsigned>(side * side)));
        }
    }
    engine::Player player;
    engine::Node* root = nullptr;
    GridInformation* grid = nullptr;
};

void BM_ExportMapData(benchmark::State& state) {
    Map map(static_cast<int>(state.range(0)));
    // The map is built before the loop, so an iteration times just the export.
    for (auto _ : state) benchmark::DoNotOptimize(GridInfoExporter::ExportMapData(map.root, "bench"));
}

// The values the file holds, written straight.
void BM_RapidJsonWriter(benchmark::State& state) {
    Map map(static_cast<int>(state.range(0)));
    GridInformation& g = *map.grid;
    // The scanning and gathering happens here, outside the loop; an iteration only formats values
    // already in memory.
    const auto size = GridInfoExporter::GetPackedTilemapSize(g);
    const auto walkable = GridInfoExporter::ExportPackedWalableList(g, nullptr);
    // The same call with this filter yields the list written under walkable_2; the one above
    // passes no filter.
    const std::vector<LogicType> second{LogicType::walkable_2};
    const auto walkable2 = GridInfoExporter::ExportPackedWalableList(g, &second);
    const auto born = GridInfoExporter::ExportLogicInfo(g, "born");
    const auto ladder = GridInfoExporter::ExportLogicInfo(g, "ladder");
    const auto tricks = GridInfoExporter::ExportTrickList(g);
    auto ints = [](auto& w, const char* key, const std::vector<int>& v) {
        w.Key(key);
        w.StartArray();
        for (int x : v) w.Int(x);
        w.EndArray();
    };
    for (auto _ : state) {
        // A fresh buffer each time, so its growth is part of the measured cost, as is the copy
        // into a string at the end.
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
        w.SetIndent(' ', 2);
        w.StartObject();
        w.Key("Version");
        w.String("bench");
        w.Key("id");
        w.String("Bench");
        w.Key("compressWidth");
        w.Int(size[0]);
        w.Key("compressHeight");
        w.Int(size[1]);
        ints(w, "walkable", walkable);
        ints(w, "walkable_2", walkable2);
        ints(w, "born", born);
        ints(w, "ladder", ladder);
        w.Key("tricks");
        w.StartObject();
        for (const auto& [cell, list] : tricks) {
            const std::string key = std::to_string(cell);
            w.Key(key.c_str());
            w.StartArray();
            for (const auto& d : list) {
                w.StartObject();
                for (const auto& [k, v] : d) {
                    w.Key(k.c_str());
                    // A key must be followed by exactly one value, so the three tests have to
                    // cover each kind the exporter yields; a new kind needs its own line here.
                    if (v.kind == ExportValue::Kind::Int) w.Int(v.number);
                    if (v.kind == ExportValue::Kind::Bool) w.Bool(v.flag);
                    if (v.kind == ExportValue::Kind::Text) w.String(v.text.c_str());
                }
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndObject();
        w.Key("flows");
        w.StartObject();
        w.EndObject();
        w.EndObject();
        benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
    }
}

// The sides give 4,096, 16,384 and 65,536 cells while the tricks stay at 2,000, so there are fewer
// tricks per cell as the map grows.
BENCHMARK(BM_ExportMapData)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWriter)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
