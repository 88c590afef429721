#pragma once
/// Particle effects: a `ParticleSystem` component emits particles from its object, moves them on
/// the CPU each frame and hands them to the renderer, which draws every effect of one blend mode
/// in one instanced draw of camera-facing soft discs.
///
/// Authored as `ironpaw.ParticleSystem`:
/// ```
/// - type: ironpaw.ParticleSystem
///   rate: 0                    # particles per second while playing
///   bursts: [{time: 0, count: 40}]
///   looping: false
///   duration: 1                # seconds of one cycle
///   lifetime: 0.8
///   speed: 4
///   spreadAngle: 80            # degrees off the object's forward (+z) axis; 180 all around
///   startSize: 0.3
///   endSize: 0.05
///   startColor: [1, 0.8, 0.4, 1]
///   endColor: [1, 0.2, 0, 0]
///   gravity: 1                 # multiples of 9.81 m/s² downwards
///   space: World               # World: particles stay where they were emitted; Local: they
///                              # move with the object
///   autoDestroy: true          # destroy the object once a finished effect has no particle left
/// ```
/// Operations for event lists: `Play`, `Stop` (no more emission; live particles fade out), `Clear`
/// and `Emit(count)`.

#include <cstdint>
#include <vector>

#include "render/renderer.h"
#include "runtime/component.h"
#include "runtime/math.h"

namespace ironpaw {

/// A number of particles emitted at once, `time` seconds into each cycle.
struct ParticleBurst {
    float time = 0;
    /// [Limit: >= 0]
    int count = 10;
};

enum class ParticleSpace : int32_t { Local, World };

class ParticleSystem : public Component {
public:
    /// Starts playing when first activated.
    bool playOnAwake = true;
    /// Cycles again after `duration`; otherwise emission ends there.
    bool looping = true;
    /// Seconds of one cycle. [Limit: > 0]
    float duration = 1;
    /// Particles per second while playing. [Limit: >= 0]
    float rate = 10;
    std::vector<ParticleBurst> bursts;
    /// Emission stops while this many particles live. [Limit: 1..100000]
    int maxParticles = 1000;
    /// Seconds a particle lives, varied by up to +-`lifetimeVariation` of itself. [Limit: > 0; 0..1]
    float lifetime = 1;
    float lifetimeVariation = 0;
    /// Metres per second at emission, varied by up to +-`speedVariation` of itself. [Limit: 0..1]
    float speed = 2;
    float speedVariation = 0;
    /// Degrees off the object's forward axis within which particles leave. [Limit: 0..180]
    float spreadAngle = 25;
    /// Particles start anywhere within this many metres of the object. [Limit: >= 0]
    float emitRadius = 0;
    /// Edge length in metres at birth and at death (linear in between).
    float startSize = 0.2f;
    float endSize = 0.05f;
    /// Colour at birth and at death (linear in between), alpha included.
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    /// Multiples of 9.81 m/s² pulling particles down (negative: they rise).
    float gravity = 0;
    /// Share of its speed a particle loses per second. [Limit: >= 0]
    float drag = 0;
    ParticleSpace space = ParticleSpace::World;
    /// Adds light instead of covering (fire, sparks, glints).
    bool additive = false;
    /// Destroys the object once a non-looping effect has played out and no particle is left.
    bool autoDestroy = false;

    void Play();
    void Stop();
    /// Removes every live particle.
    void Clear();
    /// Emits `count` particles now, playing or not.
    void Emit(int count);
    bool IsPlaying() const { return playing_; }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }

    /// Advances the effect by `dt` seconds (the update hook calls this with the frame's scaled time).
    void Simulate(float dt);

    /// Fills `out` (cleared first) with the live particles as they look now, in world space.
    void Collect(std::vector<Billboard>& out) const;

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnUpdate() override;

private:
    struct Particle {
        Vector3 position;  // world or local, per `space` at emission
        Vector3 velocity;
        float age;
        float life;
    };
    float Random01();
    void EmitOne(const Matrix4x4& toWorld, const Quaternion& rotation);

    std::vector<Particle> particles_;
    ParticleSpace emittedIn_ = ParticleSpace::World;
    bool playing_ = false;
    bool played_ = false;
    float cycleTime_ = 0;
    float emitDebt_ = 0;
    uint32_t rng_ = 0x2545F491u;
    bool registered_ = false;
    friend class RenderSystem;
};

}  // namespace ironpaw
