/*
 * Lists the files on disk that match each tile type and answers them as project paths. Init picks
 * a folder and a name pattern per type, resolves the folder through OnDisk, and stores the hits in
 * pathDic, which GetPathes reads. The project folder is read while Init runs, so SetProjectFolder
 * has to come before it. Each Init replaces what the previous one listed.
 */
#include "map/generator/MapResourcePool.h"

#include <filesystem>

#include "engine/core/Log.h"
#include "frame/util/FileUtil.h"
#include "map/hex/TileMapUtil.h"

namespace QV::TMapEdit {

namespace {

std::string& ProjectFolder() {
    static std::string folder;
    return folder;
}

// With the project folder "/work", "Assets/Tiles" becomes "/work/Assets/Tiles"; with none set, the
// path stays relative to the working folder.
std::string OnDisk(const std::string& projectPath) {
    if (ProjectFolder().empty()) return projectPath;
    return (std::filesystem::path(ProjectFolder()) / projectPath).generic_string();
}

// A file found on disk back as the project path it was listed under.
std::string InProject(const std::string& onDisk, const std::string& projectFolderPath,
                      const std::string& diskFolder) {
    // Relies on onDisk beginning with diskFolder: "/work/Assets/Tiles/a.png" loses
    // "/work/Assets/Tiles" and becomes "Assets/Tiles" plus "/a.png".
    return projectFolderPath + onDisk.substr(diskFolder.size());
}

}  // namespace

const char* TileTypeName(TileType type) {
    switch (type) {
        case TileType::floor:
            return "floor";
        case TileType::building:
            return "building";
        case TileType::battle:
            return "battle";
        case TileType::boss:
            return "boss";
        case TileType::treasure:
            return "treasure";
        case TileType::chest:
            return "chest";
        case TileType::other:
            return "other";
    }
    // Reached by numbers cast to TileType that match no enumerator, as GetPathes may be given.
    return "";
}

MapResourcePool& MapResourcePool::Instance() {
    static MapResourcePool pool;
    return pool;
}

void MapResourcePool::SetProjectFolder(std::string folder) {
    ProjectFolder() = std::move(folder);
}

void MapResourcePool::Init(const std::string& folder_, int fbStyle) {
    folder = folder_;
    pathDic.clear();
    for (int t = -1; t <= 5; ++t) {
        const auto type = static_cast<TileType>(t);
        std::string in = folder, pattern = std::string(TileTypeName(type)) + "*";
        if (type == TileType::floor) {
            in = TileMapUtil::TILE_FLOOR_BUILDING;
            pattern = "floor_" + std::to_string(fbStyle) + "*";
        } else if (type == TileType::building) {
            in = TileMapUtil::SPRITE_FLOOR_BUILDING;
            pattern = "building_" + std::to_string(fbStyle) + "*";
        }
        const std::string disk = OnDisk(in);
        if (!std::filesystem::is_directory(disk)) continue;
        std::vector<std::string> files;
        FileUtil::AddFileNamesToList(disk, files, pattern);
        std::vector<std::string> kept;
        for (const std::string& file : files) {
            std::string path = InProject(file, in, disk);
            if (path.find("meta") == std::string::npos) kept.push_back(std::move(path));
        }
        // A type without files gets no entry, so GetPathes reports it as missing instead of
        // handing out an empty list.
        if (!kept.empty()) pathDic[type] = std::move(kept);
    }
}

// The pointer leads into pathDic and dangles once Init clears the map, so don't keep it across an
// Init.
const std::vector<std::string>* MapResourcePool::GetPathes(int tileType) const {
    const auto it = pathDic.find(static_cast<TileType>(tileType));
    if (it != pathDic.end()) return &it->second;
    engine::Log::Error(std::string("No [") + TileTypeName(static_cast<TileType>(tileType)) + "] in [" +
                       folder + "]");
    return nullptr;
}

}  // namespace QV::TMapEdit
