#pragma once
// A small humanoid made in code: an animator with the body's parameters, a rigid body, a capsule
// and a `CharacterControl`, plus stand-ins for the player's input and an enemy brain.

#include <gtest/gtest.h>

#include <memory>

#include "animation/animation.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "support/quiet_log.h"
#include "toolkit/body/body.h"

namespace body_test {

using namespace ironpaw;

/// Marks a body as the player's.
class PlayerMarker : public Component, public PlayerBodyInput {};

/// Counts alerts.
class FakeBrain : public Component, public AlertableBrain {
public:
    int alerts = 0;
    void Alert() override { ++alerts; }
};

inline std::shared_ptr<AnimatorController> BodyController() {
    auto c = std::make_shared<AnimatorController>();
    using P = AnimatorParameterType;
    for (const char* name :
         {"Move", "Jump", "Hit", "Dash", "IsGrounded", "IsAlive", "Run", "Attack", "IsCrouched"})
        c->AddParameter(name, P::Bool, std::string(name) == "IsAlive" ? 1.0f : 0.0f);
    c->AddParameter("AttackType", P::Float);
    c->AddParameter("FallVelocity", P::Float, -3);
    c->AddLayer("Base").AddState("Idle");
    c->AddLayer("Upper", 0).AddState("Idle");
    return c;
}

using ironpaw::test::QuietLog;

/// A body standing at `position`: animator, rigid body (rotation frozen), capsule, body.
inline CharacterControl& MakeBody(World& world, const std::string& name = "Body",
                                  Vector3 position = Vector3()) {
    SceneObject& o = world.CreateObject(name);
    o.SetPosition(position);
    o.AddComponent<Animator>().controller = BodyController();
    auto& body = o.AddComponent<Rigidbody>();
    body.constraints = RigidbodyConstraints::FreezeRotation;
    auto& capsule = o.AddComponent<CapsuleCollider>();
    capsule.center = {0, 1, 0};
    capsule.radius = 0.3f;
    capsule.height = 1.8f;
    return o.AddComponent<CharacterControl>();
}

/// Two ragdoll parts under a pelvis of `body`, dormant (disabled triggers, kinematic).
inline void AddDormantRagdoll(CharacterControl& body) {
    World& world = body.GetWorld();
    SceneObject& pelvis = world.CreateObject("Pelvis", &body.Object());
    SceneObject& thigh = world.CreateObject("LeftUpLeg", &pelvis);
    for (SceneObject* part : {&pelvis, &thigh}) {
        auto& rb = part->AddComponent<Rigidbody>();
        rb.isKinematic = true;
        auto& box = part->AddComponent<BoxCollider>();
        box.size = {0.2f, 0.2f, 0.2f};
        box.isTrigger = true;
        box.SetEnabled(false);
    }
    body.pelvis = &pelvis;
    body.RegisterRagdollParts();
}

}  // namespace body_test
