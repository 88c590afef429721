#pragma once
/// Joints: constraints that tie the rigid body on the joint's object to a connected rigid body.
///
/// A joint sits on an object with a `Rigidbody` and names the other body in `connectedBody`. It
/// holds while both bodies are simulated: it is built at the next step after both joined, and it
/// survives edits of the bodies (switching either between kinematic and dynamic, changing its
/// colliders or layer). When either body is disabled or destroyed the constraint is removed at
/// once; the joint holds again when both bodies are back (its rest pose is the one it was first
/// built in, so a ragdoll keeps its shape).
///
/// A joint needs its connected body. An authored reference that does not resolve is a load error
/// (with file and line); a joint that has no connected body when it is first built (the field was
/// left out, or set to null) is reported to the log with the object's name and does nothing.
///
/// Anchors and axes are in the joint's object's local space (scaled as the transform is). The
/// connected anchor is in the connected body's object's local space; with
/// `autoConfigureConnectedAnchor` it is filled in when the joint is first built, at the point that
/// coincides with `anchor`. Angles are in degrees.

#include "physics/rigidbody.h"
#include "runtime/component.h"
#include "runtime/math.h"
#include "runtime/object.h"

namespace ironpaw {

class Physics;
namespace physics_detail {
struct JointRec;
struct Access;
}  // namespace physics_detail

/// The kind of a joint.
enum class JointKind { Character, Hinge, Fixed };

/// Base of the joint components.
class Joint : public Component {
public:
    ~Joint() override;

    /// The other body. Required.
    Ref<Rigidbody> connectedBody;
    /// Point of the joint, in this object's local space.
    Vector3 anchor;
    /// Fill `connectedAnchor` in when the joint is first built.
    bool autoConfigureConnectedAnchor = true;
    /// Point of the joint, in the connected body's object's local space.
    Vector3 connectedAnchor;
    /// The two bodies collide with each other (by default they pass through each other).
    bool enableCollision = false;

    JointKind Kind() const { return kind_; }
    /// True while the constraint is part of the simulation.
    bool IsSimulated() const;

    void OnActivate() override;
    void OnDeactivate() override;

protected:
    explicit Joint(JointKind kind) : kind_(kind) {}

private:
    friend struct physics_detail::Access;
    JointKind kind_;
    physics_detail::JointRec* rec_ = nullptr;  // set while registered with `system_`
    Physics* system_ = nullptr;
};

/// Swing and twist limits of a `CharacterJoint`, degrees.
struct CharacterJointLimits {
    /// Twist either way about `axis`. [Limit: 0..180]
    float twist = 20;
    /// Swing toward `swingAxis`. [Limit: 0..180]
    float swing1 = 40;
    /// Swing toward the third axis (axis × swingAxis). [Limit: 0..180]
    float swing2 = 40;
};

/// A ball joint whose swing stays inside a cone and whose twist is limited: shoulders, hips,
/// necks. The twist axis is `axis`; the cone is wider along `swingAxis` by `swing1` and along the
/// third axis by `swing2`.
class CharacterJoint final : public Joint {
public:
    CharacterJoint() : Joint(JointKind::Character) {}
    /// Twist axis, local. [Limit: not zero]
    Vector3 axis{1, 0, 0};
    /// Swing axis, local; made perpendicular to `axis`. [Limit: not parallel to `axis`]
    Vector3 swingAxis{0, 1, 0};
    CharacterJointLimits limits;
};

/// Angle limits of a `HingeJoint`, degrees, measured from the pose the joint was built in.
struct JointLimits {
    /// [Limit: -180..0]
    float min = -90;
    /// [Limit: 0..180]
    float max = 90;
};

/// The spring of a `HingeJoint`: a torque toward `targetPosition`.
struct JointSpring {
    /// Newton metres per radian away from the target. [Limit: >= 0]
    float spring = 0;
    /// Newton metre seconds per radian of relative angular speed. [Limit: >= 0]
    float damper = 0;
    /// Target angle, degrees.
    float targetPosition = 0;
};

/// A door, knee or elbow: the bodies turn about one axis.
class HingeJoint final : public Joint {
public:
    HingeJoint() : Joint(JointKind::Hinge) {}
    /// Hinge axis, local. [Limit: not zero]
    Vector3 axis{1, 0, 0};
    bool useLimits = false;
    JointLimits limits;
    bool useSpring = false;
    JointSpring spring;
    /// Current angle from the built pose, degrees (0 while not simulated).
    float Angle() const;
};

/// Holds the two bodies in the pose they were in when the joint was first built.
class FixedJoint final : public Joint {
public:
    FixedJoint() : Joint(JointKind::Fixed) {}
};

}  // namespace ironpaw
