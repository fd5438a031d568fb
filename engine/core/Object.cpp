/*
 * Numbers objects from one atomic counter and gives each a pooled life block, which handles share
 * to learn that the object is gone.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/BlockPool.h"

namespace engine {

namespace {
std::atomic<int64_t> nextInstanceId{1};
}

Object::Object(std::string name)
    : name_(std::move(name)),
      instanceId_(nextInstanceId.fetch_add(1)),
      life_(std::allocate_shared<Life>(detail::PoolAllocator<Life>{})) {
    life_->object = this;
}

Object::~Object() {
    life_->alive = false;
    life_->object = nullptr;
}

}  // namespace engine
