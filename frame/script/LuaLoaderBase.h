#pragma once
// The base of the client's script loaders: an ordered list of search locations and the module-loader form
// the binding layer calls from require.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/LuaEnv.h"
#include "frame/script/LuaLoaderPath.h"

namespace QV {

class LuaLoaderBase {
  public:
    virtual ~LuaLoaderBase() = default;
    LuaLoaderBase(const LuaLoaderBase&) = delete;
    LuaLoaderBase& operator=(const LuaLoaderBase&) = delete;

    // The module's bytes, or nothing to let the interpreter try its next loader. May replace name; the
    // chunk is then called "@" + the new name.
    virtual std::optional<std::string> Load(std::string& name) = 0;

    void AddSearchPath(LuaLoaderPath path);
    // Removes the first location equal to path.
    void RemoveSearchPath(const LuaLoaderPath& path);
    const std::vector<LuaLoaderPath>& SearchPaths() const { return luaSearchPaths_; }

    // Every backslash turned into "/"; an empty path comes back as it is.
    static std::string ProcessPath(std::string_view path);

    void Dispose() { Dispose(true); }
    // Empties the search list when disposing.
    virtual void Dispose(bool disposing);

    // The loader as require calls it. The callable shares the loader, so it stays valid for as long as the
    // interpreter keeps it.
    static binding::ModuleLoader ToModuleLoader(std::shared_ptr<LuaLoaderBase> loader);

  protected:
    LuaLoaderBase() = default;

    std::vector<LuaLoaderPath> luaSearchPaths_;
};

}  // namespace QV
