// Stepping piles of falling boxes through the physics module, against the same scene in a bare
// Bullet loop in the same run. The counter `ratio` is layer time over bare time (aim: <= 1.15, and
// <= 1.10 with listeners); `ratio_median` is the median of the rounds' ratios (each round runs
// both, in turn first) and `ratio_best` compares the best run of each. The second argument gives
// every box a component that listens to its contacts, so that the contact bookkeeping and hooks
// are part of the measure; the bare loop then tells a listener on each box when its pairs begin,
// stay and end, with their points, as a bare game must (see BareScene).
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

#include "bare_config.h"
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

/// What a bare game hands a listener of one body about one touching pair: the other object, the
/// velocity of the other relative to this one, the total impulse and every touching point, seen
/// from this side (the same record the module fills).
struct BarePoint {
    btVector3 point, normal;
    float separation, impulse;
};
struct BareContact {
    const btCollisionObject* other;
    btVector3 relativeVelocity, impulse;
    const BarePoint* points;
    int count;
};
/// A game's listener on a body, called through its user pointer.
class BareListener {
public:
    virtual ~BareListener() = default;
    virtual void OnBegin(const BareContact& c) = 0;
    virtual void OnStay(const BareContact& c) = 0;
    virtual void OnEnd(const BareContact& c) = 0;
};
class BareCounter final : public BareListener {
public:
    long contacts = 0;
    void OnBegin(const BareContact& c) override { contacts += c.count; }
    void OnStay(const BareContact& c) override { contacts += c.count; }
    void OnEnd(const BareContact&) override {}
};

/// The bare library loop: the same shapes, masses, damping and sleeping thresholds as the module
/// uses, stepped one fixed step at a time, every pose read back after each step. When the boxes
/// listen, it does what a bare game must to tell each listener that a pair began, stays or ended
/// touching, with its points: the touching pairs of each step go into a flat vector sorted by the
/// pair's objects, which is merged with the previous step's, and each side's listener (found
/// through the body's user pointer) is called with the points seen from its side.
struct BareScene {
    struct Pair {
        const btCollisionObject* a;  // a < b
        const btCollisionObject* b;
        int first, count;  // touching points in `points`, as seen from a
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    btDefaultCollisionConfiguration config{BarePoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(50, 0.5f, 50)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btCollisionObject> ground;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btTransform> poses;
    std::vector<BareCounter> listeners;
    std::vector<Pair> previous, current;
    std::vector<BarePoint> points, flipped;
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
        listeners.resize(static_cast<size_t>(listen ? n : 0));
        for (int i = 0; i < n; ++i) {
            Vector3 p = Start(i);
            Quaternion q = Quaternion::Euler(0, Yaw(i), 0);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
            info.m_startWorldTransform =
                btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(info);
            body->setDamping(0, angularDamping);
            body->setSleepingThresholds(0.1f, 0.1f);
            if (listen) body->setUserPointer(static_cast<BareListener*>(&listeners[static_cast<size_t>(i)]));
            world.addRigidBody(body.get());
            bodies.push_back(std::move(body));
        }
        poses.resize(bodies.size());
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
    long Contacts() const {
        long sum = 0;
        for (const BareCounter& l : listeners)
            sum += l.contacts;
        return sum;
    }

private:
    static btVector3 Velocity(const btCollisionObject* o) {
        const btRigidBody* body = btRigidBody::upcast(o);
        return body ? body->getLinearVelocity() : btVector3(0, 0, 0);
    }
    /// Calls the listener of `self` (if it has one) about its pair with `other`; `pts` are seen
    /// from `self`.
    template <class Call>
    static void Tell(const btCollisionObject* self, const btCollisionObject* other, const BarePoint* pts,
                     int count, const Call& call) {
        auto* listener = static_cast<BareListener*>(self->getUserPointer());
        if (!listener) return;
        BareContact c{other, Velocity(other) - Velocity(self), btVector3(0, 0, 0), pts, count};
        for (int i = 0; i < count; ++i)
            c.impulse += pts[i].normal * pts[i].impulse;
        call(*listener, c);
    }
    /// Both sides of a pair that touches in this step.
    void Touching(const Pair& p, bool began) {
        const BarePoint* pts = points.data() + p.first;
        Tell(p.a, p.b, pts, p.count,
             [&](BareListener& l, const BareContact& c) { began ? l.OnBegin(c) : l.OnStay(c); });
        flipped.clear();
        for (int i = 0; i < p.count; ++i)
            flipped.push_back({pts[i].point, -pts[i].normal, pts[i].separation, pts[i].impulse});
        Tell(p.b, p.a, flipped.data(), p.count,
             [&](BareListener& l, const BareContact& c) { began ? l.OnBegin(c) : l.OnStay(c); });
    }
    void Ended(const Pair& p) {
        auto end = [](BareListener& l, const BareContact& c) { l.OnEnd(c); };
        Tell(p.a, p.b, nullptr, 0, end);
        Tell(p.b, p.a, nullptr, 0, end);
    }
    void ReadContacts() {
        current.clear();
        points.clear();
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            const btCollisionObject* o0 = manifold->getBody0();
            const btCollisionObject* o1 = manifold->getBody1();
            if (!o0->getUserPointer() && !o1->getUserPointer()) continue;
            const bool swap = o1 < o0;
            const int first = static_cast<int>(points.size());
            for (int j = 0; j < manifold->getNumContacts(); ++j) {
                const btManifoldPoint& pt = manifold->getContactPoint(j);
                if (pt.getDistance() > 0.01f) continue;
                // The normal points from body 1 toward body 0; each side gets the point on the other.
                points.push_back({swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB(),
                                  swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB, pt.getDistance(),
                                  pt.getAppliedImpulse()});
            }
            const int count = static_cast<int>(points.size()) - first;
            if (count > 0) current.push_back({swap ? o1 : o0, swap ? o0 : o1, first, count});
        }
        std::sort(current.begin(), current.end());
        // Merge with the previous step's pairs: new ones begin, common ones stay, the rest end.
        size_t i = 0, j = 0;
        while (i < current.size() || j < previous.size()) {
            if (j == previous.size() || (i < current.size() && current[i] < previous[j])) {
                Touching(current[i++], true);
            } else if (i == current.size() || previous[j] < current[i]) {
                Ended(previous[j++]);
            } else {
                Touching(current[i++], false);
                ++j;
            }
        }
        std::swap(previous, current);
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
            if (listened) counters.push_back(&o.AddComponent<ContactCounter>());
        }
        world.GetSystem<Physics>().SyncTransforms();
    }
    [[gnu::noinline]] void Step() { world.Tick(kStep); }
    long Contacts() {
        long sum = 0;
        for (ContactCounter* c : counters)
            sum += c->contacts;
        return sum;
    }
    std::vector<ContactCounter*> counters;
};

void PhysicsStep(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    const int n = static_cast<int>(state.range(0));
    const bool listened = state.range(1) != 0;
    double bareMs = 0, layerMs = 0;
    double bareBest = 1e300, layerBest = 1e300;
    double bareHeard = 0, layerHeard = 0;
    std::vector<double> roundRatios;
    int round = 0;
    for (auto _ : state) {
        double bareRound = 0, layerRound = 0;
        // Alternate which runs first, so that neither always meets a warm or a cold cache.
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == (round % 2 == 0)) {
                BareScene bare(n, listened);
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    bare.Step();
                bareRound = Ms(std::chrono::steady_clock::now() - t0);
                bareHeard += static_cast<double>(bare.Contacts());
                benchmark::DoNotOptimize(bare.poses.data());
            } else {
                LayerScene layer(n, listened);
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    layer.Step();
                layerRound = Ms(std::chrono::steady_clock::now() - t0);
                layerHeard += static_cast<double>(layer.Contacts());
                state.SetIterationTime(layerRound / 1000.0);
            }
        }
        bareMs += bareRound;
        layerMs += layerRound;
        bareBest = std::min(bareBest, bareRound);
        layerBest = std::min(layerBest, layerRound);
        roundRatios.push_back(layerRound / bareRound);
        ++round;
    }
    const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["bare_ms_per_step"] = bareMs / it / kSteps;
    state.counters["layer_ms_per_step"] = layerMs / it / kSteps;
    state.counters["ratio"] = layerMs / bareMs;
    // Best runs of each: less sensitive to a busy machine.
    state.counters["ratio_best"] = layerBest / bareBest;
    // Each round runs both side by side; the median of their ratios shrugs off a busy moment.
    std::sort(roundRatios.begin(), roundRatios.end());
    state.counters["ratio_median"] = roundRatios.empty() ? 0 : roundRatios[roundRatios.size() / 2];
    if (listened) {
        // Contact points heard per step by all listeners: the two sides should hear about as many
        // (their simulations differ only in rounding).
        state.counters["bare_points_per_step"] = bareHeard / it / kSteps;
        state.counters["layer_points_per_step"] = layerHeard / it / kSteps;
    }
}

}  // namespace

// Args: body count, whether every box listens to its contacts.
BENCHMARK(PhysicsStep)->Args({200, 0})->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStep)->Args({1000, 0})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStep)->Args({200, 1})->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PhysicsStep)->Args({1000, 1})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
