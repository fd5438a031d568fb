#pragma once
// ResourceName's three rules as the functors the tables take: ordered tables use Less, hashed ones Hash and
// Equal.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "download/common/ResourceName.h"

namespace QVFramework::Download {

struct ResourceNameComparer {
    static int Compare(const ResourceName& x, const ResourceName& y) { return x.CompareTo(y); }
    static bool Equals(const ResourceName& x, const ResourceName& y) { return x == y; }
    static int32_t GetHashCode(const ResourceName& name) { return name.HashCode(); }

    struct Less {
        bool operator()(const ResourceName& x, const ResourceName& y) const { return x.CompareTo(y) < 0; }
    };
    struct Hash {
        std::size_t operator()(const ResourceName& name) const {
            return static_cast<std::size_t>(static_cast<uint32_t>(name.HashCode()));
        }
    };
    struct Equal {
        bool operator()(const ResourceName& x, const ResourceName& y) const { return x == y; }
    };
    // Hash and Equal that also take a name's text, so a hashed table is searched without making a name.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(const ResourceName& name) const { return Hash()(name); }
        std::size_t operator()(std::string_view text) const {
            return static_cast<std::size_t>(static_cast<uint32_t>(ResourceName::HashOf(text)));
        }
    };
    struct TextEqual {
        using is_transparent = void;
        bool operator()(const ResourceName& x, const ResourceName& y) const { return x == y; }
        bool operator()(const ResourceName& x, std::string_view y) const { return x.Name() == y; }
        bool operator()(std::string_view x, const ResourceName& y) const { return x == y.Name(); }
    };
};

}  // namespace QVFramework::Download
