/*
 * Keeps a local position, rotation and scale and derives world values by walking up the parents on
 * each call, with nothing cached. World setters convert into the parent's space before storing,
 * and the rotation setters normalise. Changes of parent or sibling order go through the node's
 * detach and attach pair, while lookups read the node lists directly.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/Node.h"
#include "engine/World.h"

namespace engine {

namespace {

// Brings finite angles into the range from 0 up to but not including 360: 725 gives 5, and -450
// gives -90 from fmod, then 270.
float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;  // fmod of a tiny negative can round to 360
    return d;
}

// A zero divisor gives 0 for that axis instead of infinity or NaN.
glm::vec3 SafeDivide(const glm::vec3& a, const glm::vec3& b) {
    auto div = [](float x, float y) { return y == 0.0f ? 0.0f : x / y; };
    return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
}

}  // namespace

// The product turns about z first, then x, then y. ToEuler takes matrices apart on the same
// assumption, so the two must change together.
glm::quat Transform::FromEuler(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::ToEuler(const glm::quat& q) {
    // For R = Ry * Rx * Rz: m12 = -sin x, m02/m22 give y, m10/m11 give z (mRC = m[C][R] in glm).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float m12 = m[2][1];
    // Rounding can push the value slightly past 1, where asin would return NaN.
    const float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y = 0.0f;
    float z = 0.0f;
    // Close to a pitch of 90 or -90 degrees both arguments of these atan2 calls approach zero, so
    // yaw and roll can't be told apart. The other branch keeps roll at 0: pitch 90, yaw 30, roll
    // 10 comes back as 90, 20, 0, which is the same rotation.
    if (std::abs(sx) < 0.9999999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: fold the roll into the yaw.
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::SetLocalRotation(const glm::quat& q) { localRotation_ = glm::normalize(q); }

glm::vec3 Transform::LocalEulerAngles() const { return ToEuler(localRotation_); }

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { localRotation_ = FromEuler(degrees); }

// Null for a root, which the world getters and setters take to mean that local and world values
// are the same.
Transform* Transform::Parent() const {
    Node* parent = node_->Parent();
    return parent ? &parent->GetTransform() : nullptr;
}

glm::mat4 Transform::LocalMatrix() const {
    // A point is scaled first, then rotated, then moved.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::LocalToWorld() const {
    const Transform* parent = Parent();
    return parent ? parent->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

// Needs a non-zero scale on every axis up the chain, since a matrix flattened by a zero has no
// inverse.
glm::mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

glm::vec3 Transform::Position() const {
    const Transform* parent = Parent();
    return parent ? parent->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const glm::vec3& world) {
    const Transform* parent = Parent();
    // The stored position is relative to the parent, so the inverse of the parent's full matrix,
    // scale included, is applied.
    localPosition_ = parent ? parent->InverseTransformPoint(world) : world;
}

glm::quat Transform::Rotation() const {
    const Transform* parent = Parent();
    return parent ? glm::normalize(parent->Rotation() * localRotation_) : localRotation_;
}

void Transform::SetRotation(const glm::quat& world) {
    const Transform* parent = Parent();
    // World rotation is parent times local, so local is the parent's inverse times world, in that
    // order.
    localRotation_ = glm::normalize(parent ? glm::inverse(parent->Rotation()) * world : world);
}

glm::vec3 Transform::EulerAngles() const { return ToEuler(Rotation()); }

void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(FromEuler(degrees)); }

glm::vec3 Transform::LossyScale() const {
    const Transform* parent = Parent();
    // Multiplies scales axis by axis and ignores rotations, so it is only approximate below a
    // rotated child of an unevenly scaled parent.
    return parent ? parent->LossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    // The 1 in w lets the matrix's translation take effect.
    return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(WorldToLocal() * glm::vec4(world, 1.0f));
}

// Only rotation is applied, so scale and position have no influence and the length is kept.
glm::vec3 Transform::TransformDirection(const glm::vec3& local) const { return Rotation() * local; }

glm::vec3 Transform::Forward() const { return TransformDirection({0, 0, 1}); }
glm::vec3 Transform::Up() const { return TransformDirection({0, 1, 0}); }
glm::vec3 Transform::Right() const { return TransformDirection({1, 0, 0}); }

void Transform::SetParent(Transform* parent, bool keepWorld) {
    Node* newParent = parent ? parent->GetNode() : nullptr;
    // A null parent makes the node a root. Asking for the current parent changes nothing, not even
    // the sibling order.
    if (newParent == node_->Parent()) return;
    // A node cannot move below itself.
    for (Node* n = newParent; n; n = n->Parent())
        if (n == node_) return;

    // World values must be read before the node is relinked, as they are computed through
    // whichever parent it has at that moment.
    const glm::vec3 worldPosition = Position();
    const glm::quat worldRotation = Rotation();
    const glm::vec3 worldScale = LossyScale();

    node_->DetachFromParent();
    node_->AttachToParent(newParent, -1);

    // Without keepWorld the local values stay and the object moves with its new parent. With it, a
    // world scale of 2 under a parent of world scale 4 is stored as 0.5.
    if (keepWorld) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        localScale_ = parent ? SafeDivide(worldScale, parent->LossyScale()) : worldScale;
    }
    // Runs last, so that enable or disable moments see the final parent and placement.
    node_->RefreshActiveInHierarchy();
}

int Transform::ChildCount() const { return static_cast<int>(node_->Children().size()); }

Transform* Transform::GetChild(int index) const {
    const auto& children = node_->Children();
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return &children[static_cast<size_t>(index)]->GetTransform();
}

namespace {
// Roots count as siblings of each other. The reference is to the live list, which detaching and
// attaching modify.
const std::vector<Node*>& SiblingsOf(Node* node) {
    return node->Parent() ? node->Parent()->Children() : node->GetWorld().Roots();
}
}  // namespace

int Transform::SiblingIndex() const {
    const auto& siblings = SiblingsOf(node_);
    auto it = std::find(siblings.begin(), siblings.end(), node_);
    return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    Node* parent = node_->Parent();
    const int count = static_cast<int>(SiblingsOf(node_).size());
    // The count still includes this node. Moving A to 2 in A B C first leaves B C, and inserting
    // at 2 then gives B C A.
    index = std::clamp(index, 0, count - 1);
    node_->DetachFromParent();
    node_->AttachToParent(parent, index);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<int>(SiblingsOf(node_).size()) - 1); }

// Each step looks at direct children only and takes the first with that name, active or not. An
// empty path gives this transform itself.
Transform* Transform::Find(std::string_view path) const {
    const Node* current = node_;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        // "a/b" yields the step "a" and leaves "b"; the last step leaves an empty path, which ends
        // the loop. Empty steps are skipped, so "/a//b" finds the same as "a/b".
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (step.empty()) continue;
        const Node* next = nullptr;
        for (const Node* child : current->Children())
            if (child->Name() == step) {
                next = child;
                break;
            }
        if (next == nullptr) return nullptr;
        current = next;
    }
    return &current->GetTransform();
}

// The walk starts at this node, so a transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Node* n = node_; n; n = n->Parent())
        if (&n->GetTransform() == other) return true;
    return false;
}

}  // namespace engine
