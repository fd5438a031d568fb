/*
 * Keeps the table of layer names and casts rays against box colliders. Raycast filters colliders
 * by enabled state and layer mask, moves the ray into each box's local space, and has EnterBox
 * find where it enters. The hit is then taken back to world space, where distances are compared.
 * The name table is shared by the whole process, and Load overwrites its entries from the package
 * settings.
 */
#include "engine/render/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "engine/content/PackageSettings.h"
#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

namespace {
std::array<std::string, LayerMask::kLayerCount>& LayerNames() {
    static std::array<std::string, LayerMask::kLayerCount> names = [] {
        std::array<std::string, LayerMask::kLayerCount> n;
        n[0] = "Default";
        n[5] = "UI";
        return n;
    }();
    return names;
}

// Entry distance of a ray (in box space) into an axis-aligned box; empty when it misses.
std::optional<float> EnterBox(const glm::vec3& origin, const glm::vec3& dir, const glm::vec3& lo,
                              const glm::vec3& hi) {
    // Starting at 0 makes a box wholly behind the origin a miss, and gives an origin inside the
    // box an entry distance of 0.
    float tMin = 0.0f;
    float tMax = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        // A ray almost parallel to this pair of faces can't be divided by dir safely; it can hit
        // only if its origin already lies between them.
        if (std::abs(dir[axis]) < 1e-12f) {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) return std::nullopt;
            continue;
        }
        float t1 = (lo[axis] - origin[axis]) / dir[axis];
        float t2 = (hi[axis] - origin[axis]) / dir[axis];
        // With a negative direction the ray meets the hi face first, so the two are put in order.
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        // The ray must be within all three axis ranges at once: 1 to 2 on x and 3 to 4 on y never
        // overlap, so it misses.
        if (tMin > tMax) return std::nullopt;
    }
    return tMin;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold "", so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    const auto& names = LayerNames();
    for (int i = 0; i < kLayerCount; ++i)
        if (names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

bool LayerMask::Load(const PackageSettings& settings, std::string* error) {
    std::vector<std::string> names;
    if (!settings.ReadStringList("engine.layers", names, error)) return false;
    // Checked before any name is set, so a list that is too long leaves the table as it was.
    if (names.size() > static_cast<size_t>(kLayerCount)) {
        if (error != nullptr) *error = "Setting \"engine.layers\" must be a list of at most 32 texts.";
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) SetLayerName(static_cast<int>(i), names[i]);
    return true;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    return LayerNames()[static_cast<size_t>(layer)];
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) return;
    LayerNames()[static_cast<size_t>(layer)] = std::move(name);
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    std::optional<RaycastHit> best;
    for (BoxCollider* box : World::Current().FindAll<BoxCollider>(false)) {
        const Node* node = box->GetNode();
        if (!box->Enabled() || node->Layer() < 0 || node->Layer() >= LayerMask::kLayerCount) continue;
        // The shift is unsigned so that layer 31 reaches the top bit. Layer 5 tests bit value 32.
        if ((layerMask & static_cast<int>(1u << static_cast<unsigned>(node->Layer()))) == 0) continue;
        const Transform& t = node->GetTransform();
        const glm::mat4 toLocal = t.WorldToLocal();
        const glm::vec3 origin = glm::vec3(toLocal * glm::vec4(ray.origin, 1.0f));
        // w = 0 keeps translation out of the direction, while w = 1 above applies it to the
        // origin. The result isn't normalised, so the entry value counts lengths of dir, not world
        // units.
        const glm::vec3 dir = glm::vec3(toLocal * glm::vec4(ray.direction, 0.0f));
        const glm::vec3 half = box->Size() * 0.5f;
        const std::optional<float> enter = EnterBox(origin, dir, box->Center() - half, box->Center() + half);
        if (!enter) continue;
        const glm::vec3 point = t.TransformPoint(origin + dir * *enter);
        // Measured in world space, so boxes of different scales compare fairly. With a direction
        // of length 2, an entry value of 3 is a distance of 6.
        const float distance = glm::length(point - ray.origin);
        if (distance > maxDistance) continue;
        // The strict comparison keeps the first box found when two are equally near.
        if (!best || distance < best->distance) best = RaycastHit{box, point, distance};
    }
    return best;
}

}  // namespace engine
