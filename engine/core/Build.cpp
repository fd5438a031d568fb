/*
 * Keeps the developer flag, set at start from the build option; relaxed access is enough because
 * the flag orders no other data here.
 */
#include "engine/core/Build.h"

#include <atomic>

#ifndef QV_DEVELOPER_BUILD
#error "QV_DEVELOPER_BUILD comes from the CMake option of that name"
#endif

namespace engine {

namespace {

std::atomic<bool> gDeveloper{QV_DEVELOPER_BUILD != 0};

}  // namespace

bool Build::IsDeveloper() {
    return gDeveloper.load(std::memory_order_relaxed);
}

void Build::SetDeveloper(bool developer) {
    gDeveloper.store(developer, std::memory_order_relaxed);
}

}  // namespace engine
