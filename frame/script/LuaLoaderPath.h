#pragma once
// One search location of a script loader: a folder or asset-name prefix and a file ending.

#include <string>
#include <string_view>

namespace QV {

class LuaLoaderPath {
  public:
    static constexpr std::string_view LuaSuffix = ".lua";

    // The prefix gets "/" separators and a trailing "/"; an empty prefix becomes "/".
    LuaLoaderPath(std::string_view prefix, std::string_view suffix);

    const std::string& Prefix() const { return prefix_; }
    const std::string& Suffix() const { return suffix_; }

    // Prefix + the name lower-cased (ASCII letters only, as the invariant culture does for script names) +
    // Suffix. Dots stay dots.
    std::string GetFullname(std::string_view name) const;
    // The same into out, reusing its storage (the game loader's per-require path).
    void GetFullname(std::string_view name, std::string& out) const;

    bool operator==(const LuaLoaderPath&) const = default;

  private:
    std::string prefix_;
    std::string suffix_;
};

}  // namespace QV
