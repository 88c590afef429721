// Ten 20-part ragdolls falling to the ground, through the physics module (bone objects nested as
// in a body, joints authored as components) against the same bodies and constraints in a bare
// Bullet loop in the same run. The counter `ratio` is layer time over bare time (aim: <= 1.15);
// `ratio_median` is the median of the rounds' ratios (each round runs both, in turn first).

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bare_config.h"
#include "physics/physics.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

constexpr float kStep = 0.02f;
// At 0.02 s a step, 150 steps simulate 3 s, and both scenes must run this same count because the
// per-step counters divide by it.
constexpr int kSteps = 150;
constexpr int kRagdolls = 10;

// Root marks the part without a joint. Cone becomes a cone-twist constraint in the bare scene and
// a CharacterJoint in the layer scene; Hinge becomes a hinge in both.
enum class Link { Root, Cone, Hinge };

/// One bone of the ragdoll: a box, the point where it hangs from its parent, and how.
struct Part {
    // Index into the vector that Humanoid() returns, or -1 for the root. A parent must come before
    // its children, because LayerRagdolls looks it up among the bones it has created so far.
    int parent;
    // Center and pivot are given in the space of the upright, untilted ragdoll. All parts of one
    // ragdoll start with the same rotation, so pivot - center is already the joint's anchor in the
    // part's local space.
    Vector3 center;
    // Half extents, as btBoxShape takes them; the layer scene doubles them for BoxCollider::size.
    Vector3 half;
    Vector3 pivot;
    Link link;
    Vector3 axis;  // twist axis of a cone, or the hinge axis
};

// Builds 6 trunk parts, then 3 for each arm and 4 for each leg: 6 + 2 * 3 + 2 * 4 = 20. The parent
// indices depend on this order, so a part inserted in the trunk list would shift the literal
// parents, including `chest`.
std::vector<Part> Humanoid() {
    std::vector<Part> p = {
        {-1, {0, 1.0f, 0}, {0.15f, 0.1f, 0.1f}, {}, Link::Root, {}},
        {0, {0, 1.15f, 0}, {0.14f, 0.05f, 0.09f}, {0, 1.1f, 0}, Link::Cone, {0, 1, 0}},
        {1, {0, 1.25f, 0}, {0.14f, 0.05f, 0.09f}, {0, 1.2f, 0}, Link::Cone, {0, 1, 0}},
        {2, {0, 1.4f, 0}, {0.17f, 0.1f, 0.1f}, {0, 1.3f, 0}, Link::Cone, {0, 1, 0}},
        {3, {0, 1.55f, 0}, {0.04f, 0.05f, 0.04f}, {0, 1.5f, 0}, Link::Cone, {0, 1, 0}},
        {4, {0, 1.7f, 0}, {0.1f, 0.1f, 0.1f}, {0, 1.6f, 0}, Link::Cone, {0, 1, 0}},
    };
    for (float side : {1.0f, -1.0f}) {
        const int chest = 3;
        // Taken before the push, so it is the index the next part will get: 6 on the first pass
        // and 9 on the second. The two parts after it then hang from `arm` and `arm + 1`.
        const int arm = static_cast<int>(p.size());
        p.push_back({chest,
                     {0.32f * side, 1.45f, 0},
                     {0.12f, 0.04f, 0.04f},
                     {0.2f * side, 1.45f, 0},
                     Link::Cone,
                     {side, 0, 0}});
        p.push_back({arm,
                     {0.56f * side, 1.45f, 0},
                     {0.12f, 0.035f, 0.035f},
                     {0.44f * side, 1.45f, 0},
                     Link::Hinge,
                     {0, 0, 1}});
        p.push_back({arm + 1,
                     {0.74f * side, 1.45f, 0},
                     {0.06f, 0.02f, 0.04f},
                     {0.68f * side, 1.45f, 0},
                     Link::Cone,
                     {side, 0, 0}});
    }
    for (float side : {1.0f, -1.0f}) {
        // The same scheme as for the arms: 12 on the first pass and 16 on the second, with a chain
        // of three more parts below it.
        const int thigh = static_cast<int>(p.size());
        p.push_back({0,
                     {0.09f * side, 0.75f, 0},
                     {0.06f, 0.2f, 0.06f},
                     {0.09f * side, 0.95f, 0},
                     Link::Cone,
                     {0, -1, 0}});
        p.push_back({thigh,
                     {0.09f * side, 0.35f, 0},
                     {0.05f, 0.18f, 0.05f},
                     {0.09f * side, 0.55f, 0},
                     Link::Hinge,
                     {1, 0, 0}});
        p.push_back({thigh + 1,
                     {0.09f * side, 0.12f, 0.05f},
                     {0.05f, 0.04f, 0.1f},
                     {0.09f * side, 0.16f, 0},
                     Link::Hinge,
                     {1, 0, 0}});
        p.push_back({thigh + 2,
                     {0.09f * side, 0.1f, 0.19f},
                     {0.05f, 0.03f, 0.04f},
                     {0.09f * side, 0.1f, 0.15f},
                     Link::Hinge,
                     {1, 0, 0}});
    }
    return p;
}

// Degrees, which the layer joints take as they stand; the bare constraints take radians, hence
// kRad. A swing of 35 becomes about 0.61.
constexpr float kTwist = 20, kSwing = 35, kHingeMin = -10, kHingeMax = 120;
constexpr float kRad = 3.14159265f / 180;

/// Where ragdoll `r` stands: a row, each a little tilted so that it falls over.
Vector3 Origin(int r) {
    // The outstretched arms reach 0.8 to each side, so upright neighbours 2 apart leave a gap of
    // 0.4. The lift of 0.3 puts the lowest box of an upright ragdoll 0.37 above the ground.
    return {static_cast<float>(r) * 2.0f, 0.3f, 0};
}
Quaternion Tilt(int r) {
    // The pitch runs from 8 to 17 degrees and the yaw from 0 to 270, so no two ragdolls fall
    // alike, yet each run repeats the same fall.
    return Quaternion::Euler(8.0f + static_cast<float>(r), static_cast<float>(r) * 30.0f, 0);
}

/// Swing axis of a cone: across the bone.
Vector3 SwingFor(const Vector3& axis) {
    // An axis along x gives y, and one along y gives x, so the result is perpendicular to every
    // cone axis in Humanoid(). Both scenes call this, which keeps their joint frames alike.
    return std::fabs(axis.x) > 0.5f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
}

/// The joint frame the module builds: x along the axis, y toward `secondary`; a hinge turns
/// about the frame's z, so its columns are (y, z, x).
btMatrix3x3 Frame(const Vector3& axis, Link link) {
    const Vector3 secondary = link == Link::Hinge ? Vector3{0, 1, 0} : SwingFor(axis);
    btVector3 x(axis.x, axis.y, axis.z);
    x.normalize();
    btVector3 y(secondary.x, secondary.y, secondary.z);
    // Takes away the part of y that lies along x, so that the two are perpendicular even when the
    // secondary axis was not.
    y -= x * x.dot(y);
    // If the secondary axis is parallel to x, nothing is left to normalize, so any perpendicular
    // direction is taken. The axes in Humanoid() don't get here.
    if (y.length2() < 1e-8f) {
        btVector3 unused;
        btPlaneSpace1(x, y, unused);
    }
    y.normalize();
    const btVector3 z = x.cross(y);
    // The constructor takes its numbers row by row, so each axis is spread over three rows to form
    // a column. For a hinge axis of (1, 0, 0) the rows are (0, 0, 1), (1, 0, 0), (0, 1, 0), whose
    // third column is the axis. Moving the axes round in a cycle keeps the frame right-handed.
    if (link == Link::Hinge)
        return btMatrix3x3(y.x(), z.x(), x.x(), y.y(), z.y(), x.y(), y.z(), z.z(), x.z());
    // A cone-twist constraint twists about the frame's x, so here the axis stays in the first
    // column.
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The scene built directly on the library. The world, bodies and constraints hold plain pointers
// to what the members own, so the declaration order matters: members die in reverse, constraints
// before bodies and bodies before shapes.
struct BareRagdolls {
    btDefaultCollisionConfiguration config{BarePoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(50, 0.5f, 50)};
    std::unique_ptr<btCollisionObject> ground;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    std::vector<btTransform> poses;

    BareRagdolls() {
        world.setGravity(btVector3(0, -9.81f, 0));
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(&groundShape);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(ground.get());
        // Bullet multiplies the angular velocity by (1 - damping)^dt in each step. Solving for a
        // factor of 1 / (1 + 0.05 * kStep), or 1 / 1.001, gives a damping of about 0.049.
        const float angularDamping = 1.0f - std::pow(1.0f + 0.05f * kStep, -1.0f / kStep);
        const std::vector<Part> parts = Humanoid();
        for (int r = 0; r < kRagdolls; ++r) {
            const Quaternion q = Tilt(r);
            const btQuaternion bq(q.x, q.y, q.z, q.w);
            // Where this ragdoll's bodies begin in the flat vector: 40 for r = 2. Part indices are
            // relative to it.
            const size_t first = bodies.size();
            for (const Part& part : parts) {
                auto shape = std::make_unique<btBoxShape>(btVector3(part.half.x, part.half.y, part.half.z));
                btVector3 inertia;
                shape->calculateLocalInertia(1, inertia);
                const Vector3 c = Origin(r) + q * part.center;
                btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape.get(), inertia);
                info.m_startWorldTransform = btTransform(bq, btVector3(c.x, c.y, c.z));
                auto body = std::make_unique<btRigidBody>(info);
                body->setDamping(0, angularDamping);
                body->setSleepingThresholds(0.1f, 0.1f);
                world.addRigidBody(body.get());
                bodies.push_back(std::move(body));
                // The body keeps a plain pointer to its shape. Moving the unique_ptr leaves the
                // shape where it is, so that pointer stays valid.
                shapes.push_back(std::move(shape));
            }
            for (size_t i = 0; i < parts.size(); ++i) {
                const Part& part = parts[i];
                if (part.link == Link::Root) continue;
                const Part& parent = parts[static_cast<size_t>(part.parent)];
                btRigidBody& a = *bodies[first + i];
                btRigidBody& b = *bodies[first + static_cast<size_t>(part.parent)];
                // One rotation serves both frames because the two bodies start with equal
                // orientation; the joint therefore starts at angle zero, within its limits.
                const btMatrix3x3 axes = Frame(part.axis, part.link);
                // The same pivot seen from each body. For part 1 it lies at (0, -0.05, 0) from its
                // own center and at (0, 0.1, 0) from its parent's, so the joint starts without any
                // stretch.
                const Vector3 inA = part.pivot - part.center;
                const Vector3 inB = part.pivot - parent.center;
                btTransform fa(axes, btVector3(inA.x, inA.y, inA.z));
                btTransform fb(axes, btVector3(inB.x, inB.y, inB.z));
                std::unique_ptr<btTypedConstraint> c;
                if (part.link == Link::Cone) {
                    auto cone = std::make_unique<btConeTwistConstraint>(a, b, fa, fb);
                    // Both swings come first and the twist last, unlike the layer joint's limits,
                    // where the twist leads.
                    cone->setLimit(kSwing * kRad, kSwing * kRad, kTwist * kRad);
                    c = std::move(cone);
                } else {
                    auto hinge = std::make_unique<btHingeConstraint>(a, b, fa, fb);
                    hinge->setLimit(kHingeMin * kRad, kHingeMax * kRad);
                    c = std::move(hinge);
                }
                // The flag turns off collisions between the two linked bodies. Some of them
                // overlap from the start: the upper leg box reaches up to 0.95 while the root box
                // begins at 0.9, and contacts there would fight the joint.
                world.addConstraint(c.get(), true);
                constraints.push_back(std::move(c));
            }
        }
        // Sized here so that Step() doesn't allocate while it is timed.
        poses.resize(bodies.size());
    }
    ~BareRagdolls() {
        // Constraints go first, while the bodies they refer to are still alive and in the world.
        for (auto& c : constraints)
            world.removeConstraint(c.get());
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(ground.get());
    }
    // Kept out of line, so that an instruction count (see bench/README.md) can name it.
    [[gnu::noinline]] void Step() {
        // The time passed in equals the fixed step, so each call runs exactly one step. The bodies
        // have no motion state, so their poses are read straight from them afterwards.
        world.stepSimulation(kStep, 1, kStep);
        for (size_t i = 0; i < bodies.size(); ++i)
            poses[i] = bodies[i]->getWorldTransform();
    }
};

// The same ragdolls as scene objects. Poses, sizes and joint settings come from the same
// Humanoid(), Origin() and Tilt() as the bare scene; a change to one scene's setup must be made in
// the other too, or the ratio compares different work.
struct LayerRagdolls {
    World world;
    LayerRagdolls() {
        world.Time().fixedDeltaTime = kStep;
        SceneObject& ground = world.CreateObject("Ground");
        ground.SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {100, 1, 100};
        const std::vector<Part> parts = Humanoid();
        for (int r = 0; r < kRagdolls; ++r) {
            std::vector<SceneObject*> bones;
            const Quaternion q = Tilt(r);
            for (const Part& part : parts) {
                SceneObject& o = world.CreateObject("Bone");
                if (part.parent >= 0) o.SetParent(bones[static_cast<size_t>(part.parent)], false);
                // The same formula as for the bare bodies, so it yields the pose in the world and
                // not one relative to the parent bone.
                o.SetPositionAndRotation(Origin(r) + q * part.center, q);
                o.AddComponent<BoxCollider>().size = part.half * 2;
                o.AddComponent<Rigidbody>();
                bones.push_back(&o);
            }
            // A second pass, so that each bone already has its Rigidbody when a joint looks up its
            // parent's.
            for (size_t i = 0; i < parts.size(); ++i) {
                const Part& part = parts[i];
                if (part.link == Link::Root) continue;
                SceneObject& o = *bones[i];
                Rigidbody* parent = bones[static_cast<size_t>(part.parent)]->GetComponent<Rigidbody>();
                if (part.link == Link::Cone) {
                    auto& j = o.AddComponent<CharacterJoint>();
                    j.connectedBody = parent;
                    j.anchor = part.pivot - part.center;
                    j.axis = part.axis;
                    j.swingAxis = SwingFor(part.axis);
                    j.limits = {kTwist, kSwing, kSwing};
                } else {
                    auto& j = o.AddComponent<HingeJoint>();
                    j.connectedBody = parent;
                    j.anchor = part.pivot - part.center;
                    j.axis = part.axis;
                    j.useLimits = true;
                    j.limits = {kHingeMin, kHingeMax};
                }
            }
        }
        // Called from the constructor, so this work falls outside the timed loop.
        world.GetSystem<Physics>().SyncTransforms();
    }
    [[gnu::noinline]] void Step() { world.Tick(kStep); }
};

// Each round builds, times and destroys one scene of each kind. The sums give the mean counters,
// and the ratios kept per round give the median.
void RagdollStep(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    double bareMs = 0, layerMs = 0;
    std::vector<double> roundRatios;
    int round = 0;
    for (auto _ : state) {
        double bareRound = 0, layerRound = 0;
        for (int pass = 0; pass < 2; ++pass) {
            // Round 0 runs bare then layer, round 1 layer then bare, and so on, so that neither
            // side always gets the warmer cache.
            if ((pass == 0) == (round % 2 == 0)) {
                BareRagdolls bare;
                // The clock starts after the scene is built and is read before the scene is
                // destroyed, so neither is measured.
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    bare.Step();
                bareRound = Ms(std::chrono::steady_clock::now() - t0);
                benchmark::DoNotOptimize(bare.poses.data());
            } else {
                LayerRagdolls layer;
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    layer.Step();
                layerRound = Ms(std::chrono::steady_clock::now() - t0);
                // In seconds. Only the layer's time is reported to the benchmark, so the time
                // column shows the layer alone; the bare time appears in the counters.
                state.SetIterationTime(layerRound / 1000.0);
            }
        }
        bareMs += bareRound;
        layerMs += layerRound;
        roundRatios.push_back(layerRound / bareRound);
        ++round;
    }
    const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["bare_ms_per_step"] = bareMs / it / kSteps;
    state.counters["layer_ms_per_step"] = layerMs / it / kSteps;
    state.counters["ratio"] = layerMs / bareMs;
    // Each round runs both side by side; the median of their ratios shrugs off a busy moment.
    std::sort(roundRatios.begin(), roundRatios.end());
    // With an even number of rounds this takes the upper of the two middle values: for 20 rounds,
    // index 10.
    state.counters["ratio_median"] = roundRatios.empty() ? 0 : roundRatios[roundRatios.size() / 2];
}

}  // namespace

// The fixed count gives 20 rounds, and manual time makes the library use the layer time set in
// each of them.
BENCHMARK(RagdollStep)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
