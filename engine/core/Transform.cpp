#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Node.h"
#include "engine/core/World.h"

namespace engine {

namespace {

float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;  // fmod of a tiny negative can round to 360
    return d + 0.0f;               // -0 reads as 0
}

glm::vec3 SafeDivide(const glm::vec3& a, const glm::vec3& b) {
    auto div = [](float x, float y) { return y == 0.0f ? 0.0f : x / y; };
    return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
}

glm::vec3 Diagonal(const glm::mat3& m) {
    return {m[0][0], m[1][1], m[2][2]};
}

// Below this cosine of the pitch, yaw and roll turn about one axis and cannot be told apart.
constexpr float kGimbalCos = 1e-5f;

}  // namespace

glm::quat Transform::FromEuler(const glm::vec3& degrees) {
    const glm::vec3 r = glm::radians(degrees);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

glm::vec3 Transform::ToEuler(const glm::quat& q) {
    // For R = Ry * Rx * Rz: m12 = -sin x, m02 / m22 give y (mRC = m[C][R] in glm). The pitch comes from
    // atan2, not asin, which loses half the digits near +-90 degrees.
    const glm::quat n = glm::normalize(q);
    const glm::mat3 m = glm::mat3_cast(n);
    const float cosX = std::hypot(m[2][0], m[2][2]);
    const float x = std::atan2(-m[2][1], cosX);
    // Looking straight up or down, the whole turn about the vertical goes to the yaw.
    const float y = cosX > kGimbalCos ? std::atan2(m[2][0], m[2][2]) : std::atan2(-m[0][2], m[0][0]);
    // The roll is what is left once pitch and yaw are undone, so the three agree even close to the poles,
    // where y alone is poorly conditioned.
    const glm::quat pitch = glm::angleAxis(x, glm::vec3(1, 0, 0));
    const glm::quat yaw = glm::angleAxis(y, glm::vec3(0, 1, 0));
    const glm::mat3 r = glm::mat3_cast(glm::conjugate(pitch) * glm::conjugate(yaw) * n);
    const float z = std::atan2(r[0][1], r[0][0]);
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

void Transform::SetLocalRotation(const glm::quat& q) {
    Place(localRotation_, glm::normalize(q));
}

glm::vec3 Transform::LocalEulerAngles() const {
    return ToEuler(localRotation_);
}

void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    Place(localRotation_, FromEuler(degrees));
}

Transform* Transform::Parent() const {
    Node* parent = node_->Parent();
    return parent ? &parent->GetTransform() : nullptr;
}

glm::mat4 Transform::LocalMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), LocalPosition());
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::LocalToWorld() const {
    const Transform* parent = Parent();
    return parent ? parent->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

glm::mat4 Transform::WorldToLocal() const {
    // Level by level (S^-1 R^-1 T^-1), so a zero scale anywhere up the chain gives zeros, not NaN.
    glm::mat4 m = glm::scale(glm::mat4(1.0f), SafeDivide(glm::vec3(1.0f), localScale_));
    m *= glm::mat4_cast(glm::conjugate(localRotation_));
    m = glm::translate(m, -LocalPosition());
    const Transform* parent = Parent();
    return parent ? m * parent->WorldToLocal() : m;
}

glm::vec3 Transform::Position() const {
    const Transform* parent = Parent();
    return parent ? parent->TransformPoint(LocalPosition()) : LocalPosition();
}

void Transform::SetPosition(const glm::vec3& world) {
    const Transform* parent = Parent();
    SetLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
}

glm::quat Transform::Rotation() const {
    const Transform* parent = Parent();
    return parent ? glm::normalize(parent->Rotation() * localRotation_) : localRotation_;
}

void Transform::SetRotation(const glm::quat& world) {
    const Transform* parent = Parent();
    Place(localRotation_, glm::normalize(parent ? glm::inverse(parent->Rotation()) * world : world));
}

glm::vec3 Transform::EulerAngles() const {
    return ToEuler(Rotation());
}

void Transform::SetEulerAngles(const glm::vec3& degrees) {
    SetRotation(FromEuler(degrees));
}

glm::vec3 Transform::LossyScale() const {
    // Undo the world rotation and read the diagonal. Multiplying the local scales instead goes wrong as soon
    // as a child is turned inside a parent scaled unevenly: the parent's x stretch then lies along its y.
    return Diagonal(glm::mat3_cast(glm::conjugate(Rotation())) * glm::mat3(LocalToWorld()));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(WorldToLocal() * glm::vec4(world, 1.0f));
}

glm::vec3 Transform::TransformDirection(const glm::vec3& local) const {
    return Rotation() * local;
}

glm::vec3 Transform::Forward() const {
    return TransformDirection({0, 0, 1});
}
glm::vec3 Transform::Up() const {
    return TransformDirection({0, 1, 0});
}
glm::vec3 Transform::Right() const {
    return TransformDirection({1, 0, 0});
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    Node* newParent = parent ? parent->GetNode() : nullptr;
    if (newParent == node_->Parent()) return;
    // A node cannot move below itself.
    for (Node* n = newParent; n; n = n->Parent())
        if (n == node_) return;

    // The world placement is read only to be kept, with the old parent's matrix made once: the same
    // products Position() and LocalToWorld() form, without walking the ancestors for each.
    glm::vec3 worldPosition{0.0f};
    glm::quat worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::mat3 worldLinear{1.0f};
    if (keepWorld) {
        if (const Transform* oldParent = Parent()) {
            const glm::mat4 parentToWorld = oldParent->LocalToWorld();
            worldPosition = glm::vec3(parentToWorld * glm::vec4(LocalPosition(), 1.0f));
            worldLinear = glm::mat3(parentToWorld * LocalMatrix());
        } else {
            worldPosition = LocalPosition();
            worldLinear = glm::mat3(LocalMatrix());
        }
        worldRotation = Rotation();
    }
    // Roots carry the scene and the survival mark; a child that becomes a root keeps its old root's.
    const int sceneHandle = node_->SceneHandle();
    const bool survives = node_->SurvivesSceneLoads();

    node_->DetachFromParent();
    node_->AttachToParent(newParent, -1);
    if (newParent == nullptr) {
        node_->sceneHandle_ = sceneHandle;
        node_->survivesSceneLoads_ = survives;
    }

    if (keepWorld) {
        glm::mat3 local = worldLinear;
        if (parent != nullptr) {
            const glm::mat4 worldToParent = parent->WorldToLocal();
            SetLocalPosition(glm::vec3(worldToParent * glm::vec4(worldPosition, 1.0f)));
            local = glm::mat3(worldToParent) * worldLinear;
        } else {
            SetLocalPosition(worldPosition);
        }
        SetRotation(worldRotation);
        // The scale that turns the new local rotation back into the old world axes, read like LossyScale.
        localScale_ = Diagonal(glm::mat3_cast(glm::conjugate(localRotation_)) * local);
    }
    PlacementChanged();
    node_->RefreshActiveInHierarchy();
    if (IParentChangedHandler::LiveCount() > 0) node_->NotifyParentChanged();
}

int Transform::ChildCount() const {
    return static_cast<int>(node_->Children().size());
}

Transform* Transform::GetChild(int index) const {
    const auto& children = node_->Children();
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return &children[static_cast<size_t>(index)]->GetTransform();
}

namespace {
const NodeList& SiblingsOf(Node* node) {
    return node->Parent() ? node->Parent()->Children() : node->GetWorld().Roots();
}
}  // namespace

int Transform::SiblingIndex() const {
    return static_cast<int>(SiblingsOf(node_).IndexOf(node_));
}

void Transform::SetSiblingIndex(int index) {
    Node* parent = node_->Parent();
    const int count = static_cast<int>(SiblingsOf(node_).size());
    index = std::clamp(index, 0, count - 1);
    node_->DetachFromParent();
    node_->AttachToParent(parent, index);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(SiblingsOf(node_).size()) - 1);
}

Transform* Transform::Find(std::string_view path) const {
    const Node* current = node_;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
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

bool Transform::IsChildOf(const Transform* other) const {
    for (const Node* n = node_; n; n = n->Parent())
        if (&n->GetTransform() == other) return true;
    return false;
}

}  // namespace engine
