// How scripts see FileUtil. Listings come back as arrays of FileEntry; the calls that fill a list in C++
// append to the script's table instead; FindChildFolder returns (found, result).
#include "frame/util/FileUtil.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <lua.hpp>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/render/Texture.h"

namespace QV {

namespace {

// Appends to the end of an array table (raw access, no metamethods).
void Append(const binding::LuaTable& list, const std::vector<std::string>& items) {
    // A reference that holds no table is ignored: the FileUtil call has already run by then, and
    // its results are dropped.
    if (!list) return;
    lua_State* L = list.State()->L;
    // Room for two values, the table and one string. lua_checkstack reports failure by its result,
    // so it is turned into an exception here.
    if (!lua_checkstack(L, 2)) throw std::runtime_error("stack overflow");
    list.Push(L);
    // Appending starts after the raw length: with three entries present, the first new one goes to
    // index 4. For a table with holes Lua may report any border as its length.
    auto n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (const std::string& item : items) {
        // The length is passed explicitly, so a path is copied whole and not cut at a zero byte.
        lua_pushlstring(L, item.data(), item.size());
        // The string is on top, which puts the table at -2. lua_rawseti pops the string, so the
        // stack is the same for the next item however many there are.
        lua_rawseti(L, -2, ++n);
    }
    // Removes the table pushed above, leaving the stack as it was found.
    lua_pop(L, 1);
}

}  // namespace

// Registers FileEntry and FileUtil in the given environment. Functions whose C++ signature suits
// scripts are bound by pointer; a lambda stands in where C++ fills a vector or a string reference,
// or where an argument may be left out. A new FileUtil function with an output parameter needs
// such a lambda too.
void WrapFileUtil(binding::LuaEnv& env) {
    // The entries returned by listings are objects, so scripts reach their data through the names
    // given here.
    binding::ClassBinder<FileEntry>(env, "FileEntry")
        .Property("FullName", &FileEntry::FullName)
        .Property("Name", &FileEntry::Name)
        .Property("Attributes", &FileEntry::Attributes);
    binding::ClassBinder<FileUtil>(env, "FileUtil")
        .StaticFunction("GetFiles", &FileUtil::GetFiles)
        .StaticFunction("GetFilesWithSuffix", &FileUtil::GetFilesWithSuffix)
        .StaticFunction("IsFileExists", &FileUtil::IsFileExists)
        .StaticFunction("IsPathExists", &FileUtil::IsPathExists)
        .StaticFunction("EnsurePathExists", &FileUtil::EnsurePathExists)
        .StaticFunction("GetFileContent", &FileUtil::GetFileContent)
        .StaticFunction("FnReadFile", &FileUtil::FnReadFile)
        .StaticFunction("FnWriteOrCreateFile", &FileUtil::FnWriteOrCreateFile)
        .StaticFunction("ReadFile", &FileUtil::ReadFile)
        .StaticFunction("WriteFile", &FileUtil::WriteFile)
        .StaticFunction("SafeWriteFile", &FileUtil::SafeWriteFile)
        .StaticFunction("SafeWriteImage", &FileUtil::SafeWriteImage)
        .StaticFunction("DeleteFile", &FileUtil::DeleteFile)
        .StaticFunction("RenameFile", &FileUtil::RenameFile)
        .StaticFunction("CopyFile", &FileUtil::CopyFile)
        .StaticFunction("CreateFolder", &FileUtil::CreateFolder)
        .StaticFunction("DeleteFolder", &FileUtil::DeleteFolder)
        .StaticFunction("EmptyFolder", &FileUtil::EmptyFolder)
        .StaticFunction("IsEmptyFolder", &FileUtil::IsEmptyFolder)
        .StaticFunction("GetEndFolders",
                        [](const std::string& dir, const binding::LuaTable& list, bool system, bool hidden) {
                            // The search fills a local vector and the script's table is touched
                            // only afterwards, so an exception from the search leaves the table
                            // unchanged. The vector starts empty, which means FileUtil never sees
                            // what the table already held.
                            std::vector<std::string> found;
                            FileUtil::GetEndFolders(dir, found, system, hidden);
                            Append(list, found);
                        })
        .StaticFunction(
            "GetFoldersByDepth",
            [](const std::string& dir, const binding::LuaTable& list, int targetDepth, int depth) {
                // targetDepth and depth are passed on in the order the script gave them; both are
                // required here.
                std::vector<std::string> found;
                FileUtil::GetFoldersByDepth(dir, found, targetDepth, depth);
                Append(list, found);
            })
        .StaticFunction("FindChildFolder",
                        [](const std::string& dir, const std::string& findName) {
                            // Starts as an empty string, so the second returned value is a string
                            // even if the search writes nothing to it.
                            std::string result;
                            const bool found = FileUtil::FindChildFolder(dir, findName, result);
                            // The tuple carries both results back, since a script cannot receive a
                            // value through a C++ string reference.
                            return std::make_tuple(found, result);
                        })
        .StaticFunction("KillEmptyFolder", &FileUtil::KillEmptyFolder)
        .StaticFunction("CopySubFiles", &FileUtil::CopySubFiles)
        .StaticFunction("CopyFolder", &FileUtil::CopyFolder)
        .StaticFunction("MoveOrCopyDirectory", &FileUtil::MoveOrCopyDirectory)
        .StaticFunction("HasWriteAccessToFolder", &FileUtil::HasWriteAccessToFolder)
        .StaticFunction("EachDirectoryFiles", &FileUtil::EachDirectoryFiles)
        .StaticFunction("FindStrMatchesInFolderTexts",
                        [](const std::string& folder, const std::string& searchWord,
                           const std::function<bool(const std::string&)>& fileFilter) {
                            // The filter arrives as a std::function taking a path text and
                            // returning bool, so a script can supply its own function for it.
                            return FileUtil::FindStrMatchesInFolderTexts(folder, searchWord, fileFilter);
                        })
        .StaticFunction("AddFileNamesToList",
                        [](const std::string& sourceDir, const binding::LuaTable& list,
                           const std::optional<std::string>& searchPattern) {
                            std::vector<std::string> found;
                            // Without a pattern the shorter call is made, so the default stays
                            // defined in FileUtil and is not repeated here.
                            if (searchPattern)
                                FileUtil::AddFileNamesToList(sourceDir, found, *searchPattern);
                            else
                                FileUtil::AddFileNamesToList(sourceDir, found);
                            // Shared by both branches: matches go after the entries already in the
                            // list, so several calls can collect into one table.
                            Append(list, found);
                        })
        .StaticFunction("FullPathToAssetsPath", &FileUtil::FullPathToAssetsPath);
}

}  // namespace QV
