#pragma once
// QV.TMapEdit.MapResourcePool: the project files the generator draws floors, buildings and trick objects
// from, listed once per type by name pattern. Paths are project paths ("Assets/..."); the folder that
// stands for the project (the one holding "Assets") is the working folder unless a tool names another.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QV::TMapEdit {

enum class TileType : int32_t {
    floor = -1,
    building = 0,
    battle = 1,
    boss = 2,
    treasure = 3,
    chest = 4,
    other = 5
};

const char* TileTypeName(TileType type);

class MapResourcePool {
  public:
    static MapResourcePool& Instance();
    static void SetProjectFolder(std::string folder);

    // Floors and buildings of the style from the fixed folders, the trick kinds from `folder`.
    void Init(const std::string& folder, int fbStyle);
    // None (logged "No [<type>] in [<folder>]") for a type without files.
    const std::vector<std::string>* GetPathes(int tileType) const;

    std::string folder;
    std::map<TileType, std::vector<std::string>> pathDic;
};

}  // namespace QV::TMapEdit
