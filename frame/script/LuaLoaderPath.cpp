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
    fullname.reserve(prefix_.size() + name.size() + suffix_.size());
    fullname += prefix_;
    for (char c : name) fullname.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    fullname += suffix_;
    return fullname;
}

}  // namespace QV
