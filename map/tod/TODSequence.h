#pragma once
// The data of time of day: key points (one time of day's lightmaps, probe coefficients, reflection cubemap
// and lookup texture), the transitions between them and the sequence that holds both. Main thread only.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binding/HandleTraits.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace Velvane::StreamingMap::TOD {

// Nine SH L2 coefficients for each of red, green and blue.
inline constexpr size_t kProbeCoefficients = 27;

struct LightmapTextureRef {
    engine::Ref<engine::Texture> lightmapColor;
    engine::Ref<engine::Texture> lightmapDir;  // the directional lightmap
};

struct LightProbeInfo {
    std::vector<float> coefficient = std::vector<float>(kProbeCoefficients, 0.0f);
    // [rgb 0..2, coefficient 0..8].
    float& operator()(int rgb, int coeIndex) { return coefficient[static_cast<size_t>(rgb * 9 + coeIndex)]; }
    float operator()(int rgb, int coeIndex) const {
        return coefficient[static_cast<size_t>(rgb * 9 + coeIndex)];
    }
};
QV_DESCRIBE(LightProbeInfo, coefficient)

struct LightProbeGroupInfo {
    std::vector<LightProbeInfo> lightProbes;

    // Copies probe i's coefficients into floats [27 i, 27 i + 27) of result, for every probe result has room
    // for; false (copying what there is) when result holds more probes than the group.
    bool GetSH(std::span<float> result) const;
    // One engine SH value per probe.
    std::vector<engine::SphericalHarmonicsL2> GetSH() const;
    // result (27 floats per probe) = the blend of start and end by progress clamped to 0..1. False, writing
    // nothing, when result is empty or the probe counts of the three differ.
    static bool LerpLightProbe(const LightProbeGroupInfo& start, const LightProbeGroupInfo& end,
                               float progress, std::span<float> result);
};
QV_DESCRIBE(LightProbeGroupInfo, lightProbes)

struct TODKeyPoint {
    std::string itemName;                                 // the key of lookups; "morning" starts the day
    std::vector<LightmapTextureRef> lightmapTextureRefs;  // by the renderers' lightmap index
    LightProbeGroupInfo lightProbeGroup;                  // in the probe order of the scene's probe data
    engine::Ref<engine::BaseTexture> ReflectCubemap;
    engine::Ref<engine::Texture> Lut;
    engine::Ref<engine::Material> sky;  // not read by the client
};
QV_DESCRIBE(TODKeyPoint, itemName, lightProbeGroup)

struct TODTransition {
    std::string startTimePoint;
    std::string endTimePoint;
    float duration = 0.0f;  // seconds of scaled game time
    // Elapsed fraction to blend factor; 0 throughout when made.
    engine::AnimationCurve transitionCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.0f);

    static float GetInterpolation(const TODTransition& transition, float progress) {
        return transition.transitionCurve.Evaluate(progress);
    }
};
QV_DESCRIBE(TODTransition, startTimePoint, endTimePoint, duration, transitionCurve)

struct TODSequence {
    std::string assetName;  // not read by the client
    std::vector<std::shared_ptr<TODKeyPoint>> keyPoints;
    std::vector<TODTransition> transitions;

    // The first of that name; none when there is none.
    std::shared_ptr<TODKeyPoint> GetKeyPoint(std::string_view keyName) const;
    // The first transition starting at that key point; none when there is none.
    const TODTransition* GetTransition(std::string_view keyName) const;
};
QV_DESCRIBE(TODSequence, assetName, keyPoints, transitions)

// Scaled time against a duration.
struct Timer {
    float duration = 0.0f;
    float elapseTime = 0.0f;

    Timer() = default;
    explicit Timer(float duration) : duration(duration) {}
    void Update(float deltaTime) { elapseTime += deltaTime; }
    void Reset() { elapseTime = 0.0f; }
    float Remaining() const { return duration - elapseTime; }
    float Progress() const { return elapseTime / duration; }
    bool IsEnd() const { return duration <= elapseTime; }
};

}  // namespace Velvane::StreamingMap::TOD

// Scripts hold key points and sequences as handles shared with the controller.
template <>
inline constexpr bool binding::kDescribedCrossesAsHandle<Velvane::StreamingMap::TOD::TODKeyPoint> = true;
template <>
inline constexpr bool binding::kDescribedCrossesAsHandle<Velvane::StreamingMap::TOD::TODSequence> = true;
