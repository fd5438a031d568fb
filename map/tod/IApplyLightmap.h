#pragma once
// Lightmap switching driven by time of day, implemented by the rendering library's lightmap component: each
// renderer takes the pair of its lightmap index from the key points. Main thread only.

namespace Velvane::StreamingMap::TOD {

struct TODKeyPoint;

class IApplyLightmap {
  public:
    virtual ~IApplyLightmap() = default;
    // Every frame of a blend: start's pair in the engine's lightmap properties, end's in the blend targets.
    virtual void ApplyLightmap(const TODKeyPoint& start, const TODKeyPoint& end) = 0;
    // A key point applied in full.
    virtual void ApplyFinalLightmap(const TODKeyPoint& cur) = 0;
};

}  // namespace Velvane::StreamingMap::TOD
