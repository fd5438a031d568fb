/*
 * Finds script source on disk for development hosts. The constructor builds an ordered list of
 * search paths, fixed folders first, then the discovered script folders, then the byte-file
 * folder; Load tries them in that order and returns the first file it can read. Since the order
 * decides which of two scripts with the same name wins, moving an AddSearchPath call changes
 * behaviour.
 */
#include "frame/script/LuaEditorLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "frame/base/GameConst.h"
#include "frame/log/QVLog.h"

namespace QV {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScriptFolderName = "LuaScript";

// Every folder named kScriptFolderName below root, depth first, children in name order. Symbolic links to
// folders are not followed, so a link cycle cannot trap the walk.
std::vector<std::string> FindScriptFolders(const fs::path& root) {
    // Matches are recorded while their parent is being listed, before any child is entered: with
    // A/LuaScript and LuaScript below root, the shallower LuaScript comes first.
    std::vector<std::string> found;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::vector<fs::path> children;
        // The error code keeps an unreadable folder from throwing; its listing just ends and the
        // walk goes on.
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code statError;
            if (it->is_directory(statError) && !it->is_symlink(statError)) children.push_back(it->path());
        }
        // Directory iteration has no specified order, so sorting is what makes the search order
        // repeatable.
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children)
            if (child.filename() == kScriptFolderName) found.push_back(child.generic_string());
        // Reversed onto the stack, so the first child is walked first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
    return found;
}

bool StaysInsideFolder(std::string_view name) {
    const fs::path path(name);
    if (path.has_root_path()) return false;
    // Compares whole steps: "ui/../x" is refused, while "a..b" passes.
    for (const fs::path& step : path)
        if (step == "..") return false;
    return true;
}

}  // namespace

LuaEditorLoader::LuaEditorLoader() {
    const std::string luaText = GameConst::PATH_LUA_TEXT();
    const std::string suffix(LuaLoaderPath::LuaSuffix);
    AddSearchPath(LuaLoaderPath(luaText, suffix));
    AddSearchPath(LuaLoaderPath(luaText + "/app", suffix));
    AddSearchPath(LuaLoaderPath(luaText + "/configs", suffix));
    AddSearchPath(LuaLoaderPath(GameConst::PATH_LUA_EDITOR_TEXT(), suffix));
    for (const std::string& folder : FindScriptFolders(engine::Application::DataPath()))
        AddSearchPath(LuaLoaderPath(folder, suffix));
    AddSearchPath(LuaLoaderPath(GameConst::PATH_LUA_BYTE(), ".lua.bytes"));
}

std::optional<std::string> LuaEditorLoader::Load(std::string& name) {
    if (name == "emmy_core") return std::nullopt;
    if (StaysInsideFolder(name)) {
        for (const LuaLoaderPath& path : luaSearchPaths_) {
            const std::string fullname = path.GetFullname(name);
            std::error_code ec;
            if (!fs::is_regular_file(fullname, ec)) continue;
            // A file that exists but cannot be read does not end the search; the next folder is
            // tried.
            if (std::optional<std::string> bytes = engine::ReadFile(fullname)) return bytes;
        }
    }
    QVLog::Error("[EditorLuaLoader:Load] Error! Lua is missing, luaScriptPath: " + name);
    return std::nullopt;
}

}  // namespace QV
