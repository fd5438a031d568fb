#pragma once
// One entry of a preload list, as the scripts build them, and one entry of the delayed-destruction list.

#include <string>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
}

namespace QV {

struct PreloadConfig {
    static constexpr int kCacheAsset = 0;
    static constexpr int kBuildPool = 1;
    static constexpr int kSpriteAsset = 2;  // assetType of a cached sprite

    std::string path;   // used as given: the key of the registry, the instance map and the pool
    int type = 0;       // kCacheAsset, kBuildPool; other values load nothing
    int assetType = 0;  // for kCacheAsset: kSpriteAsset loads a sprite, anything else a plain object
    int count = 0;      // for kBuildPool: initial pool size (at least 1)
    int max = 0;        // for kBuildPool: largest pool size (at least the initial size)
    int refCount = 0;   // how many registered lists hold the path
};
QV_DESCRIBE(PreloadConfig, path, type, assetType, count, max, refCount)

struct DelayDestroyObj {
    engine::Ref<engine::Node> obj;
    float delay = 0.0f;  // seconds still to wait
};

}  // namespace QV
