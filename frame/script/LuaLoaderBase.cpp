/*
 * Keeps the ordered search list that derived loaders read in their Load, and wraps a shared loader
 * as the callable the interpreter holds.
 */
#include "frame/script/LuaLoaderBase.h"

#include <algorithm>
#include <utility>

namespace QV {

void LuaLoaderBase::AddSearchPath(LuaLoaderPath path) {
    luaSearchPaths_.push_back(std::move(path));
}

void LuaLoaderBase::RemoveSearchPath(const LuaLoaderPath& path) {
    auto it = std::find(luaSearchPaths_.begin(), luaSearchPaths_.end(), path);
    if (it != luaSearchPaths_.end()) luaSearchPaths_.erase(it);
}

std::string LuaLoaderBase::ProcessPath(std::string_view path) {
    std::string processed(path);
    std::replace(processed.begin(), processed.end(), '\\', '/');
    return processed;
}

void LuaLoaderBase::Dispose(bool disposing) {
    if (disposing) luaSearchPaths_.clear();
}

binding::ModuleLoader LuaLoaderBase::ToModuleLoader(std::shared_ptr<LuaLoaderBase> loader) {
    // The name goes through by reference, so a replacement made in Load reaches the caller.
    return [loader = std::move(loader)](std::string& name) { return loader->Load(name); };
}

}  // namespace QV
