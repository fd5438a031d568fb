/*
 * Declares static operations that read, set or offset a transform's position, rotation and scale,
 * as whole vectors or one float at a time. The single-axis position offsets are composed inline
 * from the getters and setters declared here, while the rotation offsets are defined out of line
 * and pass their delta through NormalisedDelta. The class keeps no state: the transform passed in
 * holds everything.
 */
#pragma once
// Transforms read and written as plain floats, for the scripts (which see these as methods of engine
// objects). Euler angles in degrees, each in 0..360. Main thread only.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine {
// A forward declaration is enough, as the inline bodies only hand the reference on and never look
// inside the type.
class Transform;
}

namespace QV {

// Has static functions only. The plain position and rotation names work in world space, and those
// with Local work relative to the parent. Scale is the exception: its plain names read and write
// the local scale.
class TransformExtension {
  public:
    using Transform = engine::Transform;

    static void SetPosition(Transform& t, float x, float y, float z);
    static void SetPosition(Transform& t, const glm::vec3& v);
    static glm::vec3 GetPosition(const Transform& t);
    // Fetches the whole vector for one component, so GetPosition is cheaper when several are
    // needed.
    static float GetPositionX(const Transform& t) { return GetPosition(t).x; }
    static float GetPositionY(const Transform& t) { return GetPosition(t).y; }
    static float GetPositionZ(const Transform& t) { return GetPosition(t).z; }
    static void SetPositionX(Transform& t, float x);
    static void SetPositionY(Transform& t, float y);
    static void SetPositionZ(Transform& t, float z);
    // Needs one read and one write, where three single-axis calls would write the position three
    // times.
    static void SetPositionDelta(Transform& t, float dx, float dy, float dz);
    // Reads the position twice, here for the old x and again in SetPositionX for the components to
    // keep, then writes it once.
    static void SetPositionDeltaX(Transform& t, float d) { SetPositionX(t, GetPositionX(t) + d); }
    static void SetPositionDeltaY(Transform& t, float d) { SetPositionY(t, GetPositionY(t) + d); }
    static void SetPositionDeltaZ(Transform& t, float d) { SetPositionZ(t, GetPositionZ(t) + d); }

    static void SetLocalPosition(Transform& t, float x, float y, float z);
    static void SetLocalPosition(Transform& t, const glm::vec3& v);
    static glm::vec3 GetLocalPosition(const Transform& t);
    // The local Delta functions below call these getters by this exact spelling, so a rename has
    // to change both.
    static float GetLoacalPositionX(const Transform& t) { return GetLocalPosition(t).x; }
    static float GetLoacalPositionY(const Transform& t) { return GetLocalPosition(t).y; }
    static float GetLoacalPositionZ(const Transform& t) { return GetLocalPosition(t).z; }
    static void SetLocalPositionX(Transform& t, float x);
    static void SetLocalPositionY(Transform& t, float y);
    static void SetLocalPositionZ(Transform& t, float z);
    static void SetLocalPositionDelta(Transform& t, float dx, float dy, float dz);
    // The offset runs along the parent's x axis, which differs from the world's once the parent is
    // turned.
    static void SetLocalPositionDeltaX(Transform& t, float d) {
        SetLocalPositionX(t, GetLoacalPositionX(t) + d);
    }
    static void SetLocalPositionDeltaY(Transform& t, float d) {
        SetLocalPositionY(t, GetLoacalPositionY(t) + d);
    }
    static void SetLocalPositionDeltaZ(Transform& t, float d) {
        SetLocalPositionZ(t, GetLoacalPositionZ(t) + d);
    }

    static void SetRotation(Transform& t, float angleX, float angleY, float angleZ);
    // Hands the rotation over as a quaternion, with no Euler conversion on the way.
    static void SetRotation(Transform& t, const Transform& source);
    static void SetRotation(Transform& t, const glm::quat& q);
    // The order is x, y, z, w, unlike the glm::quat constructor, which takes w first.
    static void SetQuaternion(Transform& t, float x, float y, float z, float w);
    static glm::vec3 GetRotation(const Transform& t);
    static glm::quat GetQuaternionParam(const Transform& t);
    static void SetRotationX(Transform& t, float angle);
    static void SetRotationY(Transform& t, float angle);
    static void SetRotationZ(Transform& t, float angle);
    // Adds Euler angles component by component. This is not the same as composing two rotations
    // once more than one axis is turned.
    static void SetRotationDelta(Transform& t, float dx, float dy, float dz);
    static void SetRotationDeltaX(Transform& t, float d);
    static void SetRotationDeltaY(Transform& t, float d);
    static void SetRotationDeltaZ(Transform& t, float d);

    static void SetLocalRotation(Transform& t, float angleX, float angleY, float angleZ);
    static void SetLocalRotation(Transform& t, const Transform& source);
    static void SetLocalRotation(Transform& t, const glm::quat& q);
    static void SetLocalQuaternion(Transform& t, float x, float y, float z, float w);
    static glm::vec3 GetLocalRotation(const Transform& t);
    static glm::quat GetLocalQuaternionParam(const Transform& t);
    static void SetLocalRotationX(Transform& t, float angle);
    static void SetLocalRotationY(Transform& t, float angle);
    static void SetLocalRotationZ(Transform& t, float angle);
    static void SetLocalRotationDelta(Transform& t, float dx, float dy, float dz);
    static void SetLocalRotationDeltaX(Transform& t, float d);
    static void SetLocalRotationDeltaY(Transform& t, float d);
    static void SetLocalRotationDeltaZ(Transform& t, float d);

    // Relative to the parent, so the size seen in the world also depends on the scales above it.
    static void SetScale(Transform& t, float x, float y, float z);
    static glm::vec3 GetScale(const Transform& t);
    static void SetScaleX(Transform& t, float x);
    static void SetScaleY(Transform& t, float y);
    static void SetScaleZ(Transform& t, float z);

    static glm::vec3 GetTransformPoint(const Transform& t, float x, float y, float z);
    // A zero direction leaves the rotation as it is.
    static void SetForward(Transform& t, float x, float y, float z);
    static glm::vec3 GetForward(const Transform& t);

    // The Euler angles of the rotation made from the delta: a delta of -10 degrees becomes 350.
    static glm::vec3 NormalisedDelta(float dx, float dy, float dz);
};

}  // namespace QV
