/*
 * Builds file or asset names from a prefix normalised once in the constructor, so that lookups
 * only append and lower-case.
 */
#include "frame/script/LuaLoaderPath.h"

#include <algorithm>

namespace QV {

LuaLoaderPath::LuaLoaderPath(std::string_view prefix, std::string_view suffix)
    : prefix_(prefix), suffix_(suffix) {
    std::replace(prefix_.begin(), prefix_.end(), '\\', '/');
    if (!prefix_.ends_with('/')) prefix_.push_back('/');
}

std::string LuaLoaderPath::GetFullname(std::string_view name) const {
    std::string fullname;
    GetFullname(name, fullname);
    return fullname;
}

// The name must not view out, which is overwritten first. Prefix "Lua\App", name "UI.Main" and
// suffix ".lua" give "Lua/App/ui.main.lua": only the name changes case.
void LuaLoaderPath::GetFullname(std::string_view name, std::string& out) const {
    out.assign(prefix_);
    const size_t start = out.size();
    out.append(name);
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    out.append(suffix_);
}

}  // namespace QV
