#pragma once
// The key of every table of the download layer: a resource's name (its path relative to the content root)
// and its download group. Equal by name alone; ordered by priority, then by name descending. The name text
// is kept once and shared by every copy (the check puts one name in several tables); any thread.

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace QVFramework::Download {

class ResourceName {
  public:
    // An empty name throws StageworkException "Resource name is invalid.".
    explicit ResourceName(std::string name, int32_t priority = 0);
    // Copies share the text; a moved-from name keeps it too, as moving copies.
    ResourceName(const ResourceName&) = default;
    ResourceName& operator=(const ResourceName&) = default;

    const std::string& Name() const { return *name_; }
    // The same name (sharing its text) in another group.
    ResourceName WithPriority(int32_t priority) const {
        ResourceName other = *this;
        other.priority_ = priority;
        return other;
    }
    int32_t Priority() const { return priority_; }
    // A hash of the name for in-memory tables, computed once.
    int32_t HashCode() const { return hashCode_; }
    // The hash a name with this text has, for lookups by text.
    static int32_t HashOf(std::string_view name);

    // Negative when this name comes first: lower priority first, then the greater name (ordinal) first.
    // Nothing (null) comes before every name.
    int CompareTo(const ResourceName& other) const;
    int CompareTo(const ResourceName* other) const { return other == nullptr ? 1 : CompareTo(*other); }

    // Equality ignores the priority.
    bool operator==(const ResourceName& other) const {
        return name_ == other.name_ || *name_ == *other.name_;
    }
    // The order of CompareTo.
    std::weak_ordering operator<=>(const ResourceName& other) const { return CompareTo(other) <=> 0; }

  private:
    std::shared_ptr<const std::string> name_;  // never null
    int32_t hashCode_;
    int32_t priority_;
};

}  // namespace QVFramework::Download
