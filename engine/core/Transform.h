#pragma once
// Placement of a node: local position, rotation and scale against its parent, and the world values derived
// from them. Left-handed, Y up, Z forward; Euler angles in degrees, applied Z, then X, then Y.

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string_view>

#include "engine/core/BlockPool.h"

namespace engine {

class Node;

class Transform : public detail::PooledAllocation {
  public:
    explicit Transform(Node* node) : node_(node) {}
    virtual ~Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Node* GetNode() const { return node_; }

    // Virtual: a rectangle transform derives x, y from its anchors.
    virtual glm::vec3 LocalPosition() const { return localPosition_; }
    virtual void SetLocalPosition(const glm::vec3& p) { Place(localPosition_, p); }
    glm::quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q);
    glm::vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s) { Place(localScale_, s); }
    glm::vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& world);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& world);
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    // World scale as far as a scale can be read from the matrix (exact without skew).
    glm::vec3 LossyScale() const;

    glm::mat4 LocalMatrix() const;
    glm::mat4 LocalToWorld() const;
    // Inverse of LocalToWorld; an axis scaled to zero maps to zero instead of infinity.
    glm::mat4 WorldToLocal() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const;
    glm::vec3 Forward() const;
    glm::vec3 Up() const;
    glm::vec3 Right() const;

    // Hierarchy, kept on the nodes.
    Transform* Parent() const;
    // keepWorld: the world placement stays and the local values are recomputed; otherwise local values stay.
    void SetParent(Transform* parent, bool keepWorld = true);
    int ChildCount() const;
    Transform* GetChild(int index) const;
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Finds a descendant by a path of child names separated by "/" ("a/b"); null when any step is missing.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;

    // Rotation from Euler angles in degrees: q = qY * qX * qZ.
    static glm::quat FromEuler(const glm::vec3& degrees);
    // Euler angles in degrees, each in [0, 360).
    static glm::vec3 ToEuler(const glm::quat& q);

    virtual bool IsRect() const { return false; }

    // Moves with every change of any transform's local values (a rectangle's too), so what is computed from
    // world placements may be kept while it reads the same; moves in the tree move World::TreeVersion.
    static uint64_t PlacementVersion() { return placementVersion_; }

  protected:
    static void PlacementChanged() { ++placementVersion_; }
    // Writes a placement field; the version moves only when the value does, so writing the same value each
    // frame keeps what was computed from the placement.
    template <typename T>
    static void Place(T& field, const T& value) {
        if (field == value) return;
        field = value;
        PlacementChanged();
    }

    Node* node_;  // the owning node; outlives its transform

  private:
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    // The engine's objects live on the main thread.
    inline static uint64_t placementVersion_ = 0;
};

}  // namespace engine
