#pragma once
// Holds a record taken from ReferencePool and gives it back when the scope ends, also when a handler throws.

#include <memory>

#include "frame/foundation/ReferencePool.h"

namespace QVFramework::Download {

struct ReleaseToPool {
    void operator()(IReference* record) const { ReferencePool::Release(record); }
};

template <typename T>
using PooledRecord = std::unique_ptr<T, ReleaseToPool>;

}  // namespace QVFramework::Download
