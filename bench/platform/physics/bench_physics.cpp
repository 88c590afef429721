// Stepping piles of falling boxes through the physics module, against the same scene in a bare
// Bullet loop in the same run. The counter `ratio` is layer time over bare time (aim: <= 1.15);
// `ratio_best` compares the best run of each. The second argument gives every box a component
// that listens to its contacts, so that the contact bookkeeping and hooks are part of the measure;
// the bare loop then reads its contacts too (see BareScene).
//
// Each iteration builds both scenes afresh (outside the timing) and times the same number of
// steps of each: the boxes fall, land, pile up and start to sleep, as in a level.

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "physics/physics.h"
#include "runtime/runtime.h"

namespace {

using namespace ironpaw;

constexpr float kStep = 0.02f;
constexpr int kSteps = 100;

/// Where box `i` of `n` starts: columns on a grid, stacked in layers with a small offset so that
/// they topple.
Vector3 Start(int i) {
    const int perLayer = 100;
    const int layer = i / perLayer;
    const int cell = i % perLayer;
    return {(cell % 10) * 1.6f + (layer % 2) * 0.3f, 0.6f + layer * 1.4f,
            (cell / 10) * 1.6f + (layer % 3) * 0.2f};
}
float Yaw(int i) {
    return static_cast<float>((i * 37) % 90);
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

/// The bare library loop: the same shapes, masses, damping and sleeping thresholds as the module
/// uses, stepped one fixed step at a time, every pose read back after each step. When the boxes
/// listen, it also reads its contacts as a bare game must to hear them: every touching point of
/// every manifold is counted for both boxes (no pair tracking, so no enters or exits).
struct BareScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(50, 0.5f, 50)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btCollisionObject> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btTransform> poses;
    std::vector<long> contacts;
    bool listened;

    explicit BareScene(int n, bool listen) : listened(listen) {
        world.setGravity(btVector3(0, -9.81f, 0));
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(&groundShape);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(ground.get());
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        const float angularDamping = 1.0f - std::pow(1.0f + 0.05f * kStep, -1.0f / kStep);
        for (int i = 0; i < n; ++i) {
            Vector3 p = Start(i);
            Quaternion q = Quaternion::Euler(0, Yaw(i), 0);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
            info.m_startWorldTransform =
                btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(info);
            body->setDamping(0, angularDamping);
            body->setSleepingThresholds(0.1f, 0.1f);
            body->setUserIndex(i);
            world.addRigidBody(body.get());
            bodies.push_back(std::move(body));
        }
        poses.resize(bodies.size());
        contacts.assign(bodies.size(), 0);
    }
    ~BareScene() {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(ground.get());
    }
    [[gnu::noinline]] void Step() {
        world.stepSimulation(kStep, 1, kStep);
        for (size_t i = 0; i < bodies.size(); ++i)
            poses[i] = bodies[i]->getWorldTransform();
        if (listened) ReadContacts();
    }
    void ReadContacts() {
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            int touching = 0;
            for (int j = 0; j < manifold->getNumContacts(); ++j)
                touching += manifold->getContactPoint(j).getDistance() <= 0.01f ? 1 : 0;
            if (touching == 0) continue;
            for (const btCollisionObject* o : {manifold->getBody0(), manifold->getBody1()})
                if (o != ground.get()) contacts[static_cast<size_t>(o->getUserIndex())] += touching;
        }
    }
};

/// Hears every contact of its object (what a game component reacting to hits costs).
class ContactCounter : public Component {
public:
    long contacts = 0;
    void OnContactEnter(const Collision& c) override { contacts += c.ContactCount(); }
    void OnContactStay(const Collision& c) override { contacts += c.ContactCount(); }
};

/// The same scene as scene objects with colliders and rigid bodies, stepped by the world.
struct LayerScene {
    World world;
    LayerScene(int n, bool listened) {
        world.Time().fixedDeltaTime = kStep;
        SceneObject& ground = world.CreateObject("Ground");
        ground.SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {100, 1, 100};
        for (int i = 0; i < n; ++i) {
            SceneObject& o = world.CreateObject("Box");
            o.SetPositionAndRotation(Start(i), Quaternion::Euler(0, Yaw(i), 0));
            o.AddComponent<BoxCollider>();
            o.AddComponent<Rigidbody>();
            if (listened) o.AddComponent<ContactCounter>();
        }
        world.GetSystem<Physics>().SyncTransforms();
    }
    [[gnu::noinline]] void Step() { world.Tick(kStep); }
};

void PhysicsStep(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    const int n = static_cast<int>(state.range(0));
    const bool listened = state.range(1) != 0;
    double bareMs = 0, layerMs = 0;
    double bareBest = 1e300, layerBest = 1e300;
    int round = 0;
    for (auto _ : state) {
        // Alternate which runs first, so that neither always meets a warm or a cold cache.
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == (round % 2 == 0)) {
                BareScene bare(n, listened);
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    bare.Step();
                const double ms = Ms(std::chrono::steady_clock::now() - t0);
                bareMs += ms;
                bareBest = std::min(bareBest, ms);
                benchmark::DoNotOptimize(bare.poses.data());
            } else {
                LayerScene layer(n, listened);
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    layer.Step();
                const double ms = Ms(std::chrono::steady_clock::now() - t0);
                layerMs += ms;
                layerBest = std::min(layerBest, ms);
                state.SetIterationTime(ms / 1000.0);
            }
        }
        ++round;
    }
    const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["bare_ms_per_step"] = bareMs / it / kSteps;
    state.counters["layer_ms_per_step"] = layerMs / it / kSteps;
    state.counters["ratio"] = layerMs / bareMs;
    // Best runs of each: less sensitive to a busy machine.
    state.counters["ratio_best"] = layerBest / bareBest;
}

}  // namespace

// Args: body count, whether every box listens to its contacts.
BENCHMARK(PhysicsStep)->Args({200, 0})->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStep)->Args({1000, 0})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStep)->Args({200, 1})->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStep)->Args({1000, 1})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
