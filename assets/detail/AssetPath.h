#pragma once
// The asset path rule shared by the resource manager and the addressable front door: lower-cased as the
// invariant culture does (every letter with a lower-case form, not only ASCII), and "assets/" in front unless
// the path holds "assets/" somewhere.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "frame/util/TextCase.h"

namespace QV::detail {

// The rule into a caller's buffer: short ASCII paths stay on the stack, so a load by path allocates nothing
// for its key.
class AssetPathBuffer {
  public:
    std::string_view Normalise(std::string_view path) {
        constexpr std::string_view kPrefix = "assets/";
        const size_t size = kPrefix.size() + path.size();
        char* out = size <= small_.size() ? small_.data() : (large_.resize(size), large_.data());
        kPrefix.copy(out, kPrefix.size());
        char* lower = out + kPrefix.size();
        unsigned char seen = 0;
        for (size_t i = 0; i < path.size(); ++i) {
            const char c = path[i];
            seen |= static_cast<unsigned char>(c);
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        std::string_view lowered(lower, path.size());
        std::string_view prefixed(out, size);
        if (seen >= 0x80) {
            // Letters beyond ASCII; their lower case may be longer or shorter in UTF-8.
            large_.assign(kPrefix);
            QVFramework::AppendLowerInvariant(large_, path);
            prefixed = large_;
            lowered = prefixed.substr(kPrefix.size());
        }
        return Contains(lowered, kPrefix) ? lowered : prefixed;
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
