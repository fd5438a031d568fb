// qvmapgen TEMPLATE OUT.json [--seed N] [--project FOLDER] [--pool FOLDER] [--block N] [--md5 TEXT]:
// instantiates the map template headless, seeds the generator with N (the template's r_seed by default),
// runs its steps in the tools' order (logic tiles, links, born, ladder, hidden ladder, battle points, trick
// points, floor, buildings, tricks) and writes the grid JSON. FOLDER stands for the project (the folder
// holding "Assets"); the pool folder is a project path. Exit 0 on success, 1 when no map was made or
// written, 2 on bad arguments.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/AtomicFile.h"
#include "engine/content/EngineComponents.h"
#include "engine/content/PackageSettings.h"
#include "engine/content/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "map/InstallMap.h"
#include "map/export/GridInfoExporter.h"
#include "map/generator/MapGenerater.h"
#include "map/generator/MapGeneraterUtil.h"
#include "map/generator/MapResourcePool.h"
#include "map/grid/GridInformation.h"

namespace {

using namespace QV::TMapEdit;

constexpr int kExitNoMap = 1;
constexpr int kExitBadInput = 2;

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "qvmapgen: %s\n", message.c_str());
    return code;
}

bool ParseInt(std::string_view text, int* out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

struct Options {
    std::string templatePath, outPath, project, pool = "Assets/arts/prefabs/tilemap/raid", md5;
    bool seedGiven = false;
    int seed = 0;
    int block = 2;
};

bool ParseArgs(int argc, char** argv, Options* o, std::string* error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--seed") {
            if (!value(&text) || !ParseInt(text, &o->seed)) return *error = "--seed takes a number", false;
            o->seedGiven = true;
        } else if (arg == "--block") {
            if (!value(&text) || !ParseInt(text, &o->block) || o->block < 0)
                return *error = "--block takes a number from 0", false;
        } else if (arg == "--project") {
            if (!value(&o->project)) return *error = "--project takes a folder", false;
        } else if (arg == "--pool") {
            if (!value(&o->pool)) return *error = "--pool takes a project folder", false;
        } else if (arg == "--md5") {
            if (!value(&o->md5)) return *error = "--md5 takes a text", false;
        } else if (arg.starts_with("--")) {
            return *error = "unknown option " + std::string(arg), false;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) return *error = "usage: qvmapgen TEMPLATE OUT.json [options]", false;
    o->templatePath = positional[0];
    o->outPath = positional[1];
    return true;
}

// The tools' order of steps; each point keeps its neighbourhood free of the later ones.
void Generate(MapGenerater& gen, int block) {
    gen.PaintLogicTile();
    gen.LinkChuncks();
    std::vector<glm::ivec3> blocks;
    auto& chuncks = gen.MutableChuncks();
    for (auto step : {&MapGenerater::CreateBornPoint, &MapGenerater::CreateLadderPoint,
                      &MapGenerater::CreateHideLadderPoint}) {
        const auto kept = (gen.*step)(chuncks, blocks, block);
        blocks.insert(blocks.end(), kept.begin(), kept.end());
    }
    gen.CreateBattlePoints(gen.Mst(), gen.Joints());
    gen.CreateTrickPoint(blocks, chuncks);
    gen.PaintFloor();
    gen.PaintBuildings();
    gen.PaintTricks();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseArgs(argc, argv, &o, &error)) return Fail(kExitBadInput, error);
    std::ifstream in(o.templatePath, std::ios::binary);
    if (!in) return Fail(kExitBadInput, "cannot read " + o.templatePath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    engine::Player player;
    engine::RegisterEngineComponents();
    if (!QV::InstallMap(engine::PackageSettings{}, &error)) return Fail(kExitNoMap, error);
    const std::string stem = std::filesystem::path(o.templatePath).stem().string();
    auto tmpl = engine::Template::Parse(text, stem, &error);
    if (!tmpl) return Fail(kExitBadInput, o.templatePath + ": " + error);
    engine::Node* map = engine::Instantiate(*tmpl);
    if (map == nullptr) return Fail(kExitNoMap, "the template makes no object");
    // The grid's id is the template's own name, not the copy's.
    std::string name = map->Name();
    if (name.ends_with("(Clone)")) name.resize(name.size() - 7);
    map->SetName(name);

    if (auto* grid = map->GetComponent<GridInformation>()) {
        if (o.seedGiven) grid->r_seed = o.seed;
        MapGeneraterUtil::RefreshRandomSeed(grid->r_seed);
        MapGenerater gen(grid);
        if (!gen.Valid()) return Fail(kExitNoMap, "the template's generator settings make no map");
        MapResourcePool::SetProjectFolder(o.project);
        MapResourcePool::Instance().Init(o.pool, grid->fbStyle);
        Generate(gen, o.block);
        grid->GatherTricksAgain();
    }
    const std::string json = GridInfoExporter::ExportMapData(map, o.md5);
    if (json.empty()) return Fail(kExitNoMap, "nothing exported from " + o.templatePath);
    if (!engine::WriteFileAtomic(o.outPath, json + "\n", &error)) return Fail(kExitNoMap, error);
    return 0;
}
