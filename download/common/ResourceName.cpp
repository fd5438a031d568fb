/*
 * Makes a ResourceName from checked text, hashes it and orders names by priority, then by name
 * descending.
 */
#include "download/common/ResourceName.h"

#include <functional>
#include <utility>

#include "frame/foundation/StageworkException.h"

namespace QVFramework::Download {

ResourceName::ResourceName(std::string name, int32_t priority)
    : hashCode_(HashOf(name)), priority_(priority) {
    // hashCode_ was taken in the initializer list, before the move below empties name; an empty
    // name throws and leaves no object behind.
    if (name.empty()) throw StageworkException("Resource name is invalid.");
    name_ = std::make_shared<const std::string>(std::move(name));
}

int32_t ResourceName::HashOf(std::string_view name) {
    return static_cast<int32_t>(std::hash<std::string_view>{}(name));
}

int ResourceName::CompareTo(const ResourceName& other) const {
    if (priority_ != other.priority_) return priority_ < other.priority_ ? -1 : 1;
    // Descending by name: the one that compares greater comes first.
    const int byName = name_->compare(*other.name_);
    return byName == 0 ? 0 : (byName > 0 ? -1 : 1);
}

}  // namespace QVFramework::Download
