#pragma once
// A hash set for many threads: many readers or one writer at a time, and a thread holding the lock may
// take it again (so a hash or equality function that reads the set from inside a write does not deadlock).

#include <functional>
#include <unordered_set>

#include "frame/root/detail/RecursiveReaderWriterLock.h"

namespace QVFramework {

template <typename T, typename Hash = std::hash<T>, typename KeyEqual = std::equal_to<T>>
class ConcurrentHashSet {
  public:
    ConcurrentHashSet() = default;
    ConcurrentHashSet(const ConcurrentHashSet&) = delete;
    ConcurrentHashSet& operator=(const ConcurrentHashSet&) = delete;

    // Each operation releases the lock on every exit; an exception of the hash or equality function (or of
    // an allocation) travels on to the caller.
    bool Add(const T& item) {
        const Lock::WriteScope scope(_lock);
        return _hashSet.insert(item).second;
    }
    bool Remove(const T& item) {
        const Lock::WriteScope scope(_lock);
        return _hashSet.erase(item) > 0;
    }
    void Clear() {
        const Lock::WriteScope scope(_lock);
        _hashSet.clear();
    }
    bool Contains(const T& item) const {
        const Lock::ReadScope scope(_lock);
        return _hashSet.find(item) != _hashSet.end();
    }
    int Count() const {
        const Lock::ReadScope scope(_lock);
        return static_cast<int>(_hashSet.size());
    }

    // The lock holds no system resource, so there is nothing to free; the set stays usable.
    void Dispose() {}

  private:
    using Lock = detail::RecursiveReaderWriterLock;

    mutable Lock _lock;
    std::unordered_set<T, Hash, KeyEqual> _hashSet;  // guarded by _lock
};

}  // namespace QVFramework
