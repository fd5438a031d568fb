#pragma once
// An animation curve: keys of time, value and tangents, cubic Hermite between neighbouring keys and the end
// keys' values outside them. A curve without keys reads 0 everywhere.

#include <vector>

#include "engine/core/Describe.h"

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;   // slope arriving at the key, value per second
    float outTangent = 0.0f;  // slope leaving the key
};
QV_DESCRIBE(Keyframe, time, value, inTangent, outTangent)

class AnimationCurve {
  public:
    AnimationCurve() = default;
    // Keys are kept sorted by time (keys written straight into `keys` must already be).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;
    const std::vector<Keyframe>& Keys() const { return keys; }
    void AddKey(Keyframe key);

    std::vector<Keyframe> keys;
};
QV_DESCRIBE(AnimationCurve, keys)

}  // namespace engine
