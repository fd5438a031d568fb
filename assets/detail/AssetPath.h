#pragma once
// The asset path rule shared by the resource manager and the addressable front door: ASCII letters
// lower-cased, and "assets/" in front unless the path holds "assets/" somewhere.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace QV::detail {

// The rule into a caller's buffer: short paths stay on the stack, so a load by path allocates nothing
// for its key.
class AssetPathBuffer {
  public:
    std::string_view Normalise(std::string_view path) {
        constexpr std::string_view kPrefix = "assets/";
        const size_t size = kPrefix.size() + path.size();
        char* out = size <= small_.size() ? small_.data() : (large_.resize(size), large_.data());
        kPrefix.copy(out, kPrefix.size());
        char* lower = out + kPrefix.size();
        for (size_t i = 0; i < path.size(); ++i) {
            const char c = path[i];
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        const std::string_view lowered(lower, path.size());
        return Contains(lowered, kPrefix) ? lowered : std::string_view(out, size);
    }

  private:
    // A plain scan: asset paths are short, where a library search costs more than it saves.
    static bool Contains(std::string_view text, std::string_view part) {
        if (text.size() < part.size()) return false;
        for (size_t i = 0; i + part.size() <= text.size(); ++i)
            if (text[i] == part[0] && text.compare(i, part.size(), part) == 0) return true;
        return false;
    }

    std::array<char, 128> small_;
    std::string large_;
};

}  // namespace QV::detail
