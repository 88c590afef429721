// A car driving through 20 loose crates at 50 Hz, through the physics module (a RaycastVehicle
// with four wheel objects) against the same raycast vehicle in a bare Bullet loop in the same run.
// The counter `ratio` is layer time over bare time (aim: <= 1.15); `ratio_median` is the median
// of the rounds' ratios (each round runs both, in turn first).

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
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
// 500 steps of 0.02 s make a drive of 10 s.
constexpr int kSteps = 500;
constexpr int kProps = 20;
constexpr float kMass = 800;
const Vector3 kChassisHalf{0.8f, 0.25f, 1.8f};

// Four columns and five rows ahead of the car: crate 0 stands at (-3.75, 0.5, 8) and crate 19 at
// (3.75, 0.5, 32). The crates are 1 high, so a center at 0.5 rests them on the ground.
Vector3 PropAt(int i) {
    return {static_cast<float>(i % 4) * 2.5f - 3.75f, 0.5f, 8.0f + static_cast<float>(i / 4) * 6.0f};
}
// Wheels 0 and 1 are the front pair and 2 and 3 the rear. Both scenes rely on this order when they
// choose which wheels steer (i < 2) and which drive (i >= 2).
Vector3 WheelAt(int i) {
    return {i % 2 == 0 ? -0.8f : 0.8f, 0, i < 2 ? 1.3f : -1.3f};
}
/// The driver: full throttle, weaving gently.
float SteeringAt(int step) {
    // A fraction of the largest steering angle, between -0.4 and 0.4. One full weave takes 2 * pi
    // / 0.03, about 209 steps, so a run holds a little more than two.
    return 0.4f * std::sin(static_cast<float>(step) * 0.03f);
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The car built directly on the library. The vehicle points to the chassis and the ray caster, and
// the ray caster to the world, so each is declared after what it needs and is destroyed before it.
struct BareCar {
    btDefaultCollisionConfiguration config{BarePoolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(200, 0.5f, 200)};
    btBoxShape chassisShape{btVector3(kChassisHalf.x, kChassisHalf.y, kChassisHalf.z)};
    btBoxShape propShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btRigidBody> ground;
    std::unique_ptr<btRigidBody> chassis;
    std::vector<std::unique_ptr<btRigidBody>> props;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> car;
    std::vector<btTransform> poses;
    std::vector<btTransform> wheels;
    RaycastVehicle settings;  // not in a world: only its default tuning is read
    int step = 0;

    BareCar() {
        world.setGravity(btVector3(0, -9.81f, 0));
        // The library's own ray caster finds rigid bodies only: the ground is a fixed one.
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &groundShape);
        groundInfo.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));
        ground = std::make_unique<btRigidBody>(groundInfo);
        world.addRigidBody(ground.get());
        // Bullet scales the angular velocity by (1 - damping)^dt, so this value divides it by 1 +
        // 0.05 * kStep = 1.001 in each step.
        const float angularDamping = 1.0f - std::pow(1.0f + 0.05f * kStep, -1.0f / kStep);
        btVector3 inertia;
        chassisShape.calculateLocalInertia(kMass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &chassisShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0));
        chassis = std::make_unique<btRigidBody>(info);
        chassis->setDamping(0, angularDamping);
        chassis->setSleepingThresholds(0.1f, 0.1f);
        world.addRigidBody(chassis.get());
        // The chassis body has already copied its inertia, so the variable can be used again for
        // the crates, which share one shape and one mass.
        propShape.calculateLocalInertia(20, inertia);
        for (int i = 0; i < kProps; ++i) {
            const Vector3 p = PropAt(i);
            btRigidBody::btRigidBodyConstructionInfo pi(20, nullptr, &propShape, inertia);
            pi.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(pi);
            body->setDamping(0, angularDamping);
            body->setSleepingThresholds(0.1f, 0.1f);
            world.addRigidBody(body.get());
            props.push_back(std::move(body));
        }
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning tuning;
        car = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), raycaster.get());
        // Indices of the right, up and forward axes: x, y and z. The car therefore drives toward
        // +z, where the crates stand.
        car->setCoordinateSystem(0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            const Vector3 w = WheelAt(i);
            // The suspension ray points down and the axle lies along -x; 0.35 is the wheel radius,
            // and the last argument marks the front wheels.
            car->addWheel(btVector3(w.x, w.y, w.z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                          settings.suspensionRestLength, 0.35f, tuning, i < 2);
        }
        // As an action of the world, the vehicle is updated within stepSimulation(), so Step()
        // doesn't update it itself.
        world.addAction(car.get());
        // Keeps the chassis from falling asleep, since a sleeping body would not answer to the
        // engine.
        chassis->setActivationState(DISABLE_DEACTIVATION);
        // Slot 0 is the chassis and crate i goes to slot i + 1.
        poses.resize(props.size() + 1);
        wheels.resize(4);
    }
    ~BareCar() {
        // The vehicle leaves the world before the chassis it acts on.
        world.removeAction(car.get());
        for (auto& b : props)
            world.removeRigidBody(b.get());
        world.removeRigidBody(chassis.get());
        world.removeRigidBody(ground.get());
    }
    [[gnu::noinline]] void Step() {
        // The fraction times the largest angle in degrees, turned into radians. With a largest
        // angle of 30, the peak would be 0.4 * 30 = 12 degrees, or about 0.21.
        const float steer = SteeringAt(step++) * settings.maxSteerAngle * 3.14159265f / 180;
        for (int i = 0; i < 4; ++i) {
            // The settings are written to each wheel in every step. They replace the values
            // addWheel() took from the default `tuning`, so the car runs on the module's own
            // defaults.
            btWheelInfo& info = car->getWheelInfo(i);
            info.m_suspensionRestLength1 = settings.suspensionRestLength;
            info.m_suspensionStiffness = settings.suspensionStiffness;
            info.m_wheelsDampingCompression = settings.dampingCompression;
            info.m_wheelsDampingRelaxation = settings.dampingRelaxation;
            // The library keeps this travel in centimetres: 0.3 m would be stored as 30.
            info.m_maxSuspensionTravelCm = settings.maxSuspensionTravel * 100;
            info.m_maxSuspensionForce = settings.maxSuspensionForce;
            info.m_frictionSlip = settings.frictionSlip;
            info.m_rollInfluence = settings.rollInfluence;
            // Full force on the rear wheels and none on the front, matching `driven` and a
            // throttle of 1 in LayerCar.
            car->applyEngineForce(i >= 2 ? settings.maxEngineForce : 0, i);
            car->setBrake(0, i);
            car->setSteeringValue(i < 2 ? steer : 0, i);
        }
        world.stepSimulation(kStep, 1, kStep);
        poses[0] = chassis->getWorldTransform();
        for (size_t i = 0; i < props.size(); ++i)
            poses[i + 1] = props[i]->getWorldTransform();
        for (int i = 0; i < 4; ++i) {
            // getWheelTransformWS() returns a stored transform, so it is brought up to date first,
            // from the chassis pose after the step; false asks for that pose and not an
            // interpolated one.
            car->updateWheelTransform(i, false);
            wheels[static_cast<size_t>(i)] = car->getWheelTransformWS(i);
        }
    }
};

// The same drive through the module's components. Masses, sizes and positions must match those of
// BareCar, or the two cars no longer do the same work.
struct LayerCar {
    World world;
    // Points to a component that belongs to an object in `world`, so it may be used only while
    // this scene lives.
    RaycastVehicle* car = nullptr;
    int step = 0;
    LayerCar() {
        world.Time().fixedDeltaTime = kStep;
        SceneObject& ground = world.CreateObject("Ground");
        ground.SetPosition({0, -0.5f, 0});
        // Full size, twice the half extents of the bare ground.
        ground.AddComponent<BoxCollider>().size = {400, 1, 400};
        SceneObject& body = world.CreateObject("Car");
        body.SetPosition({0, 1, 0});
        body.AddComponent<BoxCollider>().size = kChassisHalf * 2;
        body.AddComponent<Rigidbody>().mass = kMass;
        car = &body.AddComponent<RaycastVehicle>();
        for (int i = 0; i < 4; ++i) {
            SceneObject& wheel = world.CreateObject("Wheel");
            // The wheel objects hang from the car, so their poses depend on the car's, as in a
            // game.
            wheel.SetParent(&body, false);
            VehicleWheel w;
            w.visual = Ref<SceneObject>(&wheel);
            w.connectionPoint = WheelAt(i);
            w.steered = i < 2;
            w.driven = i >= 2;
            car->wheels.push_back(w);
        }
        for (int i = 0; i < kProps; ++i) {
            SceneObject& o = world.CreateObject("Crate");
            o.SetPosition(PropAt(i));
            o.AddComponent<BoxCollider>();
            o.AddComponent<Rigidbody>().mass = 20;
        }
        // Comes after all objects are made and before the clock starts.
        world.GetSystem<Physics>().SyncTransforms();
    }
    [[gnu::noinline]] void Step() {
        car->SetThrottle(1);
        // Passes the bare fraction, whereas BareCar multiplies it by maxSteerAngle itself. Both
        // count their steps from 0, so they steer alike at each step.
        car->SetSteering(SteeringAt(step++));
        world.Tick(kStep);
    }
};

// Each round drives both cars for kSteps, the first place changing from round to round, and adds
// up their times for the counters.
void VehicleStep(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    double bareMs = 0, layerMs = 0;
    std::vector<double> roundRatios;
    // Overwritten in every round, so the counters show the last one. Both cars start at z = 0, so
    // the final z is how far each got forward.
    float bareZ = 0, layerZ = 0;
    int round = 0;
    for (auto _ : state) {
        double bareRound = 0, layerRound = 0;
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == (round % 2 == 0)) {
                BareCar bare;
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    bare.Step();
                bareRound = Ms(std::chrono::steady_clock::now() - t0);
                bareZ = bare.poses[0].getOrigin().z();
                benchmark::DoNotOptimize(bare.poses.data());
            } else {
                LayerCar layer;
                auto t0 = std::chrono::steady_clock::now();
                for (int s = 0; s < kSteps; ++s)
                    layer.Step();
                layerRound = Ms(std::chrono::steady_clock::now() - t0);
                // Read while the scene still exists; it is destroyed at the end of this branch.
                layerZ = layer.car->Object().Position().z;
                state.SetIterationTime(layerRound / 1000.0);
            }
        }
        bareMs += bareRound;
        layerMs += layerRound;
        roundRatios.push_back(layerRound / bareRound);
        ++round;
    }
    const double it = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // The factor 1000 turns milliseconds into microseconds: 1000 ms over 20 rounds of 500 steps is
    // 0.1 ms, or 100 us, a step.
    state.counters["bare_us_per_step"] = 1000 * bareMs / it / kSteps;
    state.counters["layer_us_per_step"] = 1000 * layerMs / it / kSteps;
    // Total over total, so a slow round weighs more here than it does in the median.
    state.counters["ratio"] = layerMs / bareMs;
    std::sort(roundRatios.begin(), roundRatios.end());
    state.counters["ratio_median"] = roundRatios.empty() ? 0 : roundRatios[roundRatios.size() / 2];
    // How far each car got: the two runs drive the same course.
    state.counters["bare_distance"] = bareZ;
    state.counters["layer_distance"] = layerZ;
}

}  // namespace

// The fixed 20 iterations give 20 rounds, each timed by what SetIterationTime() was given.
BENCHMARK(VehicleStep)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
