/*
 * Carries out the transform operations as thin calls on engine::Transform, with two shared helpers
 * for the single-axis cases. SetComponent replaces one component of the vector chosen by a
 * VectorAccess constant, and AddAngle builds on it for angle offsets, after NormalisedDelta has
 * converted the offset. Whole vectors and quaternions go straight to the transform. Nothing is
 * cached here, so a relative change starts from the transform's current values.
 */
#include "frame/objects/TransformExtension.h"

#include <glm/geometric.hpp>

#include "engine/core/Transform.h"

namespace QV {

using engine::Transform;

namespace {

// One of the transform's vectors, as read and written whole.
struct VectorAccess {
    // Member function pointers let one helper serve all five vectors. Both must name the same
    // vector in the same space: SetComponent writes back the two components it did not change, and
    // a mixed pair would overwrite them with values from elsewhere.
    glm::vec3 (Transform::*get)() const;
    void (Transform::*set)(const glm::vec3&);
};
// The axis indices used with these pairs are 0 for x, 1 for y and 2 for z.
constexpr VectorAccess kWorldPosition{&Transform::Position, &Transform::SetPosition};
constexpr VectorAccess kLocalPosition{&Transform::LocalPosition, &Transform::SetLocalPosition};
constexpr VectorAccess kWorldEuler{&Transform::EulerAngles, &Transform::SetEulerAngles};
constexpr VectorAccess kLocalEuler{&Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles};
constexpr VectorAccess kLocalScale{&Transform::LocalScale, &Transform::SetLocalScale};

// Reads the vector, replaces one component and writes the whole vector back.
void SetComponent(Transform& t, int axis, float value, const VectorAccess& access) {
    // The getter returns by value, so this is a copy and the change reaches the transform only
    // through the setter.
    glm::vec3 v = (t.*access.get)();
    // The axis is not checked here and must be 0, 1 or 2.
    v[axis] = value;
    (t.*access.set)(v);
}

// A delta goes through a rotation first, so it is added in its 0..360 form.
void AddAngle(Transform& t, int axis, float delta, const VectorAccess& access) {
    // The other two angles stay zero, so the conversion sees a turn about a single axis.
    glm::vec3 d(0.0f);
    d[axis] = delta;
    // With y at 20 and a delta of -10, the normalised delta is 350 and the setter receives 370,
    // which is the same direction as 10.
    SetComponent(t, axis, (t.*access.get)()[axis] + TransformExtension::NormalisedDelta(d.x, d.y, d.z)[axis],
                 access);
}

}  // namespace

void TransformExtension::SetPosition(Transform& t, float x, float y, float z) {
    t.SetPosition({x, y, z});
}
void TransformExtension::SetPosition(Transform& t, const glm::vec3& v) {
    t.SetPosition(v);
}
glm::vec3 TransformExtension::GetPosition(const Transform& t) {
    return t.Position();
}

void TransformExtension::SetPositionX(Transform& t, float x) {
    SetComponent(t, 0, x, kWorldPosition);
}
void TransformExtension::SetPositionY(Transform& t, float y) {
    SetComponent(t, 1, y, kWorldPosition);
}
void TransformExtension::SetPositionZ(Transform& t, float z) {
    SetComponent(t, 2, z, kWorldPosition);
}
// Adds along the world axes, whatever the parent's rotation.
void TransformExtension::SetPositionDelta(Transform& t, float dx, float dy, float dz) {
    t.SetPosition(t.Position() + glm::vec3(dx, dy, dz));
}

void TransformExtension::SetLocalPosition(Transform& t, float x, float y, float z) {
    t.SetLocalPosition({x, y, z});
}
void TransformExtension::SetLocalPosition(Transform& t, const glm::vec3& v) {
    t.SetLocalPosition(v);
}
glm::vec3 TransformExtension::GetLocalPosition(const Transform& t) {
    return t.LocalPosition();
}

void TransformExtension::SetLocalPositionX(Transform& t, float x) {
    SetComponent(t, 0, x, kLocalPosition);
}
void TransformExtension::SetLocalPositionY(Transform& t, float y) {
    SetComponent(t, 1, y, kLocalPosition);
}
void TransformExtension::SetLocalPositionZ(Transform& t, float z) {
    SetComponent(t, 2, z, kLocalPosition);
}
// Adds to the position relative to the parent, so seen from the world the offset turns and scales
// with the parent.
void TransformExtension::SetLocalPositionDelta(Transform& t, float dx, float dy, float dz) {
    t.SetLocalPosition(t.LocalPosition() + glm::vec3(dx, dy, dz));
}

// Sends the angles through a quaternion and back. A quaternion holds an orientation and not a
// number of turns, so whole turns drop out: 370 about y comes back as 10, up to rounding.
glm::vec3 TransformExtension::NormalisedDelta(float dx, float dy, float dz) {
    return Transform::ToEuler(Transform::FromEuler({dx, dy, dz}));
}

void TransformExtension::SetRotation(Transform& t, float x, float y, float z) {
    t.SetEulerAngles({x, y, z});
}
// Copies world rotation to world rotation, so both objects face the same way even under
// differently turned parents.
void TransformExtension::SetRotation(Transform& t, const Transform& source) {
    t.SetRotation(source.Rotation());
}
void TransformExtension::SetRotation(Transform& t, const glm::quat& q) {
    t.SetRotation(q);
}
// The glm::quat constructor takes w first, so the arguments are reordered. They are passed on as
// given; supplying a unit quaternion is up to the caller.
void TransformExtension::SetQuaternion(Transform& t, float x, float y, float z, float w) {
    t.SetRotation(glm::quat(w, x, y, z));
}
glm::vec3 TransformExtension::GetRotation(const Transform& t) {
    return t.EulerAngles();
}
glm::quat TransformExtension::GetQuaternionParam(const Transform& t) {
    return t.Rotation();
}

// The y and z angles are whatever EulerAngles reports now, so setting several axes one by one
// builds on each earlier write. SetRotation gives all three at once.
void TransformExtension::SetRotationX(Transform& t, float angle) {
    SetComponent(t, 0, angle, kWorldEuler);
}
void TransformExtension::SetRotationY(Transform& t, float angle) {
    SetComponent(t, 1, angle, kWorldEuler);
}
void TransformExtension::SetRotationZ(Transform& t, float angle) {
    SetComponent(t, 2, angle, kWorldEuler);
}
// The three deltas are normalised together as one rotation, then added to the current angles in a
// single write.
void TransformExtension::SetRotationDelta(Transform& t, float dx, float dy, float dz) {
    t.SetEulerAngles(t.EulerAngles() + NormalisedDelta(dx, dy, dz));
}
void TransformExtension::SetRotationDeltaX(Transform& t, float d) {
    AddAngle(t, 0, d, kWorldEuler);
}
void TransformExtension::SetRotationDeltaY(Transform& t, float d) {
    AddAngle(t, 1, d, kWorldEuler);
}
void TransformExtension::SetRotationDeltaZ(Transform& t, float d) {
    AddAngle(t, 2, d, kWorldEuler);
}

void TransformExtension::SetLocalRotation(Transform& t, float x, float y, float z) {
    t.SetLocalEulerAngles({x, y, z});
}
// Copies the rotation relative to the parent, so under differently turned parents the two objects
// can still face different ways in the world.
void TransformExtension::SetLocalRotation(Transform& t, const Transform& source) {
    t.SetLocalRotation(source.LocalRotation());
}
void TransformExtension::SetLocalRotation(Transform& t, const glm::quat& q) {
    t.SetLocalRotation(q);
}
// Reorders the arguments as SetQuaternion does, with w going first.
void TransformExtension::SetLocalQuaternion(Transform& t, float x, float y, float z, float w) {
    t.SetLocalRotation(glm::quat(w, x, y, z));
}
glm::vec3 TransformExtension::GetLocalRotation(const Transform& t) {
    return t.LocalEulerAngles();
}
glm::quat TransformExtension::GetLocalQuaternionParam(const Transform& t) {
    return t.LocalRotation();
}

void TransformExtension::SetLocalRotationX(Transform& t, float angle) {
    SetComponent(t, 0, angle, kLocalEuler);
}
void TransformExtension::SetLocalRotationY(Transform& t, float angle) {
    SetComponent(t, 1, angle, kLocalEuler);
}
void TransformExtension::SetLocalRotationZ(Transform& t, float angle) {
    SetComponent(t, 2, angle, kLocalEuler);
}
// The same sum as SetRotationDelta, but on the angles relative to the parent.
void TransformExtension::SetLocalRotationDelta(Transform& t, float dx, float dy, float dz) {
    t.SetLocalEulerAngles(t.LocalEulerAngles() + NormalisedDelta(dx, dy, dz));
}
void TransformExtension::SetLocalRotationDeltaX(Transform& t, float d) {
    AddAngle(t, 0, d, kLocalEuler);
}
void TransformExtension::SetLocalRotationDeltaY(Transform& t, float d) {
    AddAngle(t, 1, d, kLocalEuler);
}
void TransformExtension::SetLocalRotationDeltaZ(Transform& t, float d) {
    AddAngle(t, 2, d, kLocalEuler);
}

void TransformExtension::SetScale(Transform& t, float x, float y, float z) {
    t.SetLocalScale({x, y, z});
}
glm::vec3 TransformExtension::GetScale(const Transform& t) {
    return t.LocalScale();
}
// The y and z scales are read and written back, so a non-uniform scale keeps its other two
// factors.
void TransformExtension::SetScaleX(Transform& t, float x) {
    SetComponent(t, 0, x, kLocalScale);
}
void TransformExtension::SetScaleY(Transform& t, float y) {
    SetComponent(t, 1, y, kLocalScale);
}
void TransformExtension::SetScaleZ(Transform& t, float z) {
    SetComponent(t, 2, z, kLocalScale);
}

glm::vec3 TransformExtension::GetTransformPoint(const Transform& t, float x, float y, float z) {
    return t.TransformPoint({x, y, z});
}

void TransformExtension::SetForward(Transform& t, float x, float y, float z) {
    const glm::vec3 forward(x, y, z);
    // Normalising divides by the length, so a zero vector would give NaN components and an
    // unusable rotation.
    if (glm::length(forward) < 1e-6f) return;
    // Both the test against vertical, which compares a cosine, and quatLookAtLH need a unit
    // vector. The limit of 0.9999 is about 0.8 degrees from vertical. For (0, 5, 0) the direction
    // is (0, 1, 0), the dot product is 1, and up becomes (0, 0, 1).
    const glm::vec3 dir = glm::normalize(forward);
    // Keep world up unless the direction is (nearly) vertical.
    const glm::vec3 up =
        std::abs(glm::dot(dir, glm::vec3(0, 1, 0))) > 0.9999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // quatLookAtLH points the local +z axis along dir and takes the right axis from the cross
    // product of up and dir. That product vanishes when the two are parallel, hence the second
    // choice of up.
    t.SetRotation(glm::quatLookAtLH(dir, up));
}

glm::vec3 TransformExtension::GetForward(const Transform& t) {
    return t.Forward();
}

}  // namespace QV
