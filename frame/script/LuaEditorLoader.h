#pragma once
// The developer-tool hosts' script loader: loose script files of the project below the application data
// folder.

#include <optional>
#include <string>

#include "frame/script/LuaLoaderBase.h"

namespace QV {

// Search order: <data>/lua, <data>/lua/app, <data>/lua/configs, <data>/Scripts/Editor/Lua, every "LuaScript"
// folder below <data> (name order, depth first), all with ".lua"; last <data>/artsres/luabytes with
// ".lua.bytes". The folders are listed once, at construction. Main thread only.
class LuaEditorLoader : public LuaLoaderBase {
  public:
    LuaEditorLoader();

    // The first existing file's bytes, or nothing with the missing script logged. "emmy_core" (the debugger's
    // module) gives nothing and no message, so the interpreter's other loaders answer. A name with a ".."
    // step or an absolute name counts as missing: it would read outside the search folders.
    std::optional<std::string> Load(std::string& name) override;
};

}  // namespace QV
