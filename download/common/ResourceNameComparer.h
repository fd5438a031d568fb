#pragma once
// ResourceName's three rules as the functors the tables take: ordered tables use Less, hashed ones Hash and
// Equal.

#include <cstddef>
#include <cstdint>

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
};

}  // namespace QVFramework::Download
