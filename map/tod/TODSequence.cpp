/*
 * Moves light probe coefficients between per-probe vectors and flat float buffers, blends two
 * probe groups, and finds key points and transitions by name. A flat buffer gives each probe a
 * slot of 27 floats, and both the span form of GetSH and LerpLightProbe step through it slot by
 * slot. The lookups chain: GetTransition takes a start point's name, and the endTimePoint of its
 * result is a name to pass to GetKeyPoint. None of the functions keeps state between calls.
 */
#include "map/tod/TODSequence.h"

#include <algorithm>

namespace Velvane::StreamingMap::TOD {

bool LightProbeGroupInfo::GetSH(std::span<float> result) const {
    // Integer division drops a partial slot: 60 floats give a room of 2, and the last 6 floats
    // stay as they were.
    const size_t room = result.size() / kProbeCoefficients;
    const size_t count = std::min(room, lightProbes.size());
    for (size_t i = 0; i < count; ++i) {
        const std::vector<float>& from = lightProbes[i].coefficient;
        // A probe with fewer than 27 coefficients fills only the front of its slot; the rest keeps
        // what the caller's buffer held.
        const size_t n = std::min(from.size(), kProbeCoefficients);
        std::copy_n(from.begin(), n, result.begin() + static_cast<std::ptrdiff_t>(i * kProbeCoefficients));
    }
    return room <= lightProbes.size();
}

std::vector<engine::SphericalHarmonicsL2> LightProbeGroupInfo::GetSH() const {
    std::vector<engine::SphericalHarmonicsL2> out(lightProbes.size());
    for (size_t i = 0; i < lightProbes.size(); ++i) {
        const std::vector<float>& from = lightProbes[i].coefficient;
        const size_t n = std::min(from.size(), kProbeCoefficients);
        // Coefficients lie channel by channel, nine to each, so j = 13 lands in channel 1,
        // coefficient 4. Whatever a short array lacks keeps the value the engine type was
        // constructed with.
        for (size_t j = 0; j < n; ++j) out[i](static_cast<int>(j / 9), static_cast<int>(j % 9)) = from[j];
    }
    return out;
}

bool LightProbeGroupInfo::LerpLightProbe(const LightProbeGroupInfo& start, const LightProbeGroupInfo& end,
                                         float progress, std::span<float> result) {
    const size_t count = start.lightProbes.size();
    // These checks are what make the unchecked pointer walk below stay in bounds: one slot of
    // result and one probe of end for each probe of start.
    if (result.empty() || end.lightProbes.size() != count || result.size() != count * kProbeCoefficients)
        return false;
    const float t = std::clamp(progress, 0.0f, 1.0f);
    float* out = result.data();
    for (size_t i = 0; i < count; ++i, out += kProbeCoefficients) {
        const std::vector<float>& from = start.lightProbes[i].coefficient;
        const std::vector<float>& to = end.lightProbes[i].coefficient;
        const float* a = from.data();
        const float* b = to.data();
        if (from.size() >= kProbeCoefficients && to.size() >= kProbeCoefficients) {
            // The fixed count lets the compiler unroll and vectorise the common case.
            for (size_t j = 0; j < kProbeCoefficients; ++j) out[j] = a[j] + (b[j] - a[j]) * t;
            continue;
        }
        // A probe of a short array (a hand-edited file) blends only what it has.
        const size_t n = std::min(from.size(), to.size());
        // The loop header still advances out by a whole slot, so a short probe does not shift the
        // ones after it.
        for (size_t j = 0; j < n; ++j) out[j] = a[j] + (b[j] - a[j]) * t;
    }
    return true;
}

std::shared_ptr<TODKeyPoint> TODSequence::GetKeyPoint(std::string_view keyName) const {
    // Entries of the list may be null and are skipped.
    for (const auto& point : keyPoints)
        if (point && point->itemName == keyName) return point;
    return nullptr;
}

const TODTransition* TODSequence::GetTransition(std::string_view keyName) const {
    // The returned pointer refers into the transitions vector, so it holds only until that vector
    // is changed or destroyed.
    for (const TODTransition& transition : transitions)
        if (transition.startTimePoint == keyName) return &transition;
    return nullptr;
}

}  // namespace Velvane::StreamingMap::TOD
