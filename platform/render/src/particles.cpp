/*
 * Runs one effect's particles on the CPU, from emission to the billboards handed out for drawing.
 * Each update calls Simulate, which first ages and moves what is alive and then emits bursts and
 * the steady rate, so a particle born in a step is first moved in the next one. Emit applies the
 * particle cap and EmitOne fills in each particle from the effect's own random sequence. The
 * stored positions are in the space noted in emittedIn_, which Simulate keeps in step with the
 * space setting and Collect reads to place the billboards.
 */
#include "render/particles.h"

#include <algorithm>
#include <cmath>

#include "render/components.h"
#include "runtime/reflection.h"
#include "runtime/scene_object.h"
#include "runtime/world.h"

namespace ironpaw {

namespace {
constexpr float kGravity = 9.81f;
constexpr int kParticleCap = 100000;
}  // namespace

float ParticleSystem::Random01() {
    // xorshift32: cheap, and each effect repeats itself exactly from the same start.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but not including 1. A
    // state of 0 would stay 0 for good, so rng_ must start at another value.
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

// Playing again while already playing leaves the clock alone; after a stop the cycle starts over
// at 0. Nothing here clears played_, so Simulate can tell a finished effect from one that never
// ran.
void ParticleSystem::Play() {
    if (!playing_) cycleTime_ = 0;
    playing_ = played_ = true;
}

// Ends emission only: living particles run out their lives. The owed fraction is dropped so that
// the next Play does not inherit it.
void ParticleSystem::Stop() {
    playing_ = false;
    emitDebt_ = 0;
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::EmitOne(const Matrix4x4& toWorld, const Quaternion& rotation) {
    // A direction within the cone about +z, uniform over the cap of the unit sphere.
    const float spread = Mathf::Clamp(spreadAngle, 0.0f, 180.0f) * Mathf::Deg2Rad;
    const float cosMin = std::cos(spread);
    // Equal steps in z cover equal areas of a sphere, which makes the cap uniform. A spread of 0
    // gives cosMin 1 and so z = 1, straight ahead; 180 gives cosMin -1 and the whole sphere.
    const float z = 1 - Random01() * (1 - cosMin);
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    const float a = Random01() * 2 * Mathf::PI;
    Vector3 dir{r * std::cos(a), r * std::sin(a), z};
    Vector3 offset;
    if (emitRadius > 0) {
        Vector3 p{Random01() * 2 - 1, Random01() * 2 - 1, Random01() * 2 - 1};
        offset = p * emitRadius;
    }
    // With speed 4 and variation 0.5 this falls between 2 and 6. A variation above 1 could turn
    // the speed negative, hence the floor at 0.
    const float v = std::max(0.0f, speed * (1 + speedVariation * (Random01() * 2 - 1)));
    // The floor keeps life above zero, because Collect divides by it.
    const float life = std::max(1e-3f, lifetime * (1 + lifetimeVariation * (Random01() * 2 - 1)));
    Particle p;
    // A world particle is placed once and then ignores the object's movement; a local one stays
    // relative to the object and is placed in Collect. The world velocity takes the rotation only,
    // so the object's scale does not alter the speed.
    if (space == ParticleSpace::World) {
        p.position = toWorld.MultiplyPoint(offset);
        p.velocity = rotation * dir * v;
    } else {
        p.position = offset;
        p.velocity = dir * v;
    }
    p.age = 0;
    p.life = life;
    particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
    // Whatever exceeds the room is dropped, not queued. With a cap of 100 and 95 alive, Emit(20)
    // adds 5; a cap of 0 or less counts as 1.
    const int room = std::clamp(maxParticles, 1, kParticleCap) - ParticleCount();
    count = std::min(count, room);
    if (count <= 0) return;
    if (particles_.empty()) emittedIn_ = space;
    const Matrix4x4& toWorld = Object().LocalToWorld();
    const Quaternion rotation = Object().Rotation();
    particles_.reserve(particles_.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        EmitOne(toWorld, rotation);
}

void ParticleSystem::Simulate(float dt) {
    // Written this way round so that NaN is refused along with zero and negative steps.
    if (!(dt > 0)) return;
    if (space != emittedIn_ && !particles_.empty()) {
        // Switching space keeps every particle where it is on screen.
        const Matrix4x4 m = space == ParticleSpace::World ? Object().LocalToWorld() : Object().WorldToLocal();
        for (Particle& p : particles_) {
            p.position = m.MultiplyPoint(p.position);
            p.velocity = m.MultiplyVector(p.velocity);
        }
    }
    emittedIn_ = space;

    // Age and move what lives; the dead are swapped out.
    Vector3 pull{0, -gravity * kGravity * dt, 0};
    // Local velocities are in the object's axes, so the world's downward pull is turned into them;
    // a tilted object's particles still fall straight down.
    if (space == ParticleSpace::Local) pull = Quaternion::Inverse(Object().Rotation()) * pull;
    // Drag 2 over a step of 0.1 keeps 0.8 of the velocity. The floor makes heavy drag stop a
    // particle instead of reversing it.
    const float keep = std::max(0.0f, 1 - drag * dt);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) {
            // The last particle fills the gap and i stays put, since that particle has not been
            // aged in this step yet. The order of the particles is not kept.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity = (p.velocity + pull) * keep;
        p.position += p.velocity * dt;
        ++i;
    }

    if (playing_) {
        const float cycle = std::max(duration, 1e-3f);
        const float from = cycleTime_, to = cycleTime_ + dt;
        int count = 0;
        for (const ParticleBurst& b : bursts) {
            // A burst fires once per cycle as the clock passes its time (time 0 fires at the start).
            const float t = std::max(b.time, 0.0f);
            // The last case covers the part of a step that wraps into the next cycle. With a cycle
            // of 1 and a step from 0.95 to 1.05, a burst at 0.02 fires because 0.02 <= 0.05. A
            // step ending exactly on 1 leaves the clock at 0, and a burst at time 0 then fires
            // through the first case in the next step, not twice.
            if ((from == 0 && t == 0) || (t > from && t <= to) || (looping && to > cycle && t <= to - cycle))
                count += std::max(b.count, 0);
        }
        // Fractions carry over between steps: rate 10 with steps of 0.016 adds 0.16 each time, so
        // the seventh step reaches 1.12, emits one particle and keeps 0.12.
        emitDebt_ += std::max(rate, 0.0f) * dt;
        const int steady = static_cast<int>(emitDebt_);
        emitDebt_ -= static_cast<float>(steady);
        Emit(count + steady);
        cycleTime_ = to;
        if (cycleTime_ >= cycle) {
            if (looping)
                cycleTime_ = std::fmod(cycleTime_, cycle);
            else
                Stop();
        }
    }
    // Kept last, as it destroys the object this system belongs to. It waits until the last
    // particle has died.
    if (autoDestroy && played_ && !playing_ && particles_.empty()) GetWorld().Destroy(Object());
}

void ParticleSystem::Collect(std::vector<Billboard>& out) const {
    out.clear();
    out.reserve(particles_.size());
    // Follows emittedIn_ and not space, since space may have been changed after the last Simulate,
    // with the positions not converted yet.
    const bool local = emittedIn_ == ParticleSpace::Local;
    const Matrix4x4& toWorld = Object().LocalToWorld();
    for (const Particle& p : particles_) {
        const float t = p.age / p.life;
        Billboard d;
        d.position = local ? toWorld.MultiplyPoint(p.position) : p.position;
        d.size = startSize + (endSize - startSize) * t;
        d.color = Color::Lerp(startColor, endColor, t);
        out.push_back(d);
    }
}

void ParticleSystem::OnCreate() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnActivate() {
    GetWorld().GetSystem<RenderSystem>().Add(*this);
}

void ParticleSystem::OnDeactivate() {
    if (auto* s = GetWorld().FindSystem<RenderSystem>()) s->Remove(*this);
}

void ParticleSystem::OnUpdate() {
    Simulate(GetWorld().Time().deltaTime);
}

IRONPAW_REFLECT(ParticleBurst, "ironpaw.ParticleBurst")
    .Field("time", &ParticleBurst::time)
    .Field("count", &ParticleBurst::count);

IRONPAW_REFLECT_ENUM(ParticleSpace, "ironpaw.ParticleSpace",
                     {{"Local", ParticleSpace::Local}, {"World", ParticleSpace::World}});

IRONPAW_REFLECT(ParticleSystem, "ironpaw.ParticleSystem")
    .Field("playOnAwake", &ParticleSystem::playOnAwake)
    .Field("looping", &ParticleSystem::looping)
    .Field("duration", &ParticleSystem::duration)
    .Field("rate", &ParticleSystem::rate)
    .Field("bursts", &ParticleSystem::bursts)
    .Field("maxParticles", &ParticleSystem::maxParticles)
    .Field("lifetime", &ParticleSystem::lifetime)
    .Field("lifetimeVariation", &ParticleSystem::lifetimeVariation)
    .Field("speed", &ParticleSystem::speed)
    .Field("speedVariation", &ParticleSystem::speedVariation)
    .Field("spreadAngle", &ParticleSystem::spreadAngle)
    .Field("emitRadius", &ParticleSystem::emitRadius)
    .Field("startSize", &ParticleSystem::startSize)
    .Field("endSize", &ParticleSystem::endSize)
    .Field("startColor", &ParticleSystem::startColor)
    .Field("endColor", &ParticleSystem::endColor)
    .Field("gravity", &ParticleSystem::gravity)
    .Field("drag", &ParticleSystem::drag)
    .Field("space", &ParticleSystem::space)
    .Field("additive", &ParticleSystem::additive)
    .Field("autoDestroy", &ParticleSystem::autoDestroy)
    .Op("Play", &ParticleSystem::Play)
    .Op("Stop", &ParticleSystem::Stop)
    .Op("Clear", &ParticleSystem::Clear)
    .Op("Emit", &ParticleSystem::Emit);

}  // namespace ironpaw
