// Particle effects: emission by rate and bursts, lifetime and the cap, motion, size and colour
// over life, the two spaces, one-shot effects destroying themselves, and what the renderer counts.

#include <gtest/gtest.h>

#include "render/components.h"
#include "render/particles.h"
#include "runtime/runtime.h"

namespace ironpaw {
namespace {

// Plays particle systems in a world ticked at a fixed 60 steps a second, and compares live counts,
// collected billboards and render statistics with values worked out from the settings. Add()
// configures a system while its object is inactive and then activates it, Run() advances the
// world, and the test reads the result. Emit() places particles directly where a test needs an
// exact number. The world, its render system and the log sink belong to the fixture, so each test
// starts afresh.
class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        world.CreateScene("test");
        const Vector3 eye{0, 2, -10};
        system.SetCamera(Matrix4x4::View(eye, Quaternion::LookRotation(-eye)),
                         Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 100));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // The settings are applied before activation so that they are in place when playback starts.
    // This matters most for bursts at time 0, which are due at once.
    ParticleSystem& Add(const std::function<void(ParticleSystem&)>& setUp, Vector3 at = {}) {
        SceneObject& o = world.CreateObject("effect");
        o.SetActive(false);
        o.SetPosition(at);
        auto& ps = o.AddComponent<ParticleSystem>();
        setUp(ps);
        o.SetActive(true);
        return ps;
    }
    void Run(float seconds) {
        // Rounds instead of truncating, so a product that lands just under a whole number does not
        // lose a tick. Run(0.25f) makes 15 ticks.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i)
            world.Tick(1.0f / 60);
    }

    World world;
    RenderSystem& system = world.GetSystem<RenderSystem>();
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
};

TEST_F(Particles, RateAndLifetimeSetTheLiveCountAndStopLetsThemDie) {
    ParticleSystem& ps = Add([](ParticleSystem& p) {
        p.rate = 120;
        p.lifetime = 0.5f;
    });
    Run(2);
    // 120 particles a second living 0.5 s settle at 60. A quarter second after Stop() only those
    // born in the last 0.25 s of emission remain, about 30, and after 0.55 s none can.
    EXPECT_NEAR(ps.ParticleCount(), 60, 2);
    ps.Stop();
    Run(0.25f);
    EXPECT_NEAR(ps.ParticleCount(), 30, 2);
    Run(0.3f);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(Particles, BurstsFireOncePerCycleAndTheCapHolds) {
    ParticleSystem& once = Add([](ParticleSystem& p) {
        p.rate = 0;
        p.looping = false;
        p.lifetime = 10;
        p.bursts = {{0, 30}, {0.5f, 10}};
    });
    ParticleSystem& looping = Add([](ParticleSystem& p) {
        p.rate = 0;
        p.duration = 0.5f;
        // Ten seconds outlasts the test, so no particle dies and the count is the sum of all
        // bursts so far.
        p.lifetime = 10;
        p.bursts = {{0, 5}};
    });
    ParticleSystem& capped = Add([](ParticleSystem& p) {
        p.rate = 0;
        p.lifetime = 10;
        p.maxParticles = 25;
        p.bursts = {{0, 100}};
    });
    Run(1.0f / 60);
    EXPECT_EQ(once.ParticleCount(), 30);
    EXPECT_EQ(looping.ParticleCount(), 5);
    EXPECT_EQ(capped.ParticleCount(), 25);
    Run(2);
    EXPECT_EQ(once.ParticleCount(), 40);
    // Its 40 particles are still alive here, so IsPlaying() tells whether the effect still runs,
    // not whether anything is visible.
    EXPECT_FALSE(once.IsPlaying());
    EXPECT_EQ(looping.ParticleCount(), 5 * 5);  // cycles starting at 0, 0.5, 1, 1.5 and 2 s
    // The 75 particles over the cap are dropped, not queued, and since none has died there is no
    // room for more.
    EXPECT_EQ(capped.ParticleCount(), 25);
}

TEST_F(Particles, GravitySizeAndColourFollowTheirSettings) {
    ParticleSystem& ps = Add([](ParticleSystem& p) {
        p.rate = 0;
        p.speed = 0;
        p.gravity = 1;
        p.lifetime = 2;
        p.startSize = 1;
        p.endSize = 0;
        p.startColor = {1, 0, 0, 1};
        p.endColor = {0, 0, 1, 0};
    });
    ps.Emit(1);
    Run(1);
    std::vector<Billboard> drawn;
    ps.Collect(drawn);
    ASSERT_EQ(drawn.size(), 1u);
    // Free fall for 1 s covers half of 9.81, about 4.9 units. Moving in steps of 1/60 s can differ
    // from the exact curve by about 0.08, which the tolerance allows for.
    EXPECT_NEAR(drawn[0].position.y, -0.5f * 9.81f, 0.15f);
    // At age 1 of 2 the particle is halfway through its life, so size, red and alpha have each
    // gone from 1 to 0.5.
    EXPECT_NEAR(drawn[0].size, 0.5f, 0.01f);
    EXPECT_NEAR(drawn[0].color.r, 0.5f, 0.01f);
    EXPECT_NEAR(drawn[0].color.a, 0.5f, 0.01f);
}

TEST_F(Particles, WorldParticlesStayBehindAndLocalOnesFollowTheObject) {
    auto still = [](ParticleSpace space) {
        return [space](ParticleSystem& p) {
            p.rate = 0;
            p.speed = 0;
            p.lifetime = 10;
            p.space = space;
        };
    };
    ParticleSystem& worldFx = Add(still(ParticleSpace::World));
    ParticleSystem& localFx = Add(still(ParticleSpace::Local));
    worldFx.Emit(1);
    localFx.Emit(1);
    // The objects move only after both particles exist. With no speed, any change in a particle's
    // x comes from its object.
    worldFx.Object().SetPosition({5, 0, 0});
    localFx.Object().SetPosition({5, 0, 0});
    Run(0.1f);
    std::vector<Billboard> a, b;
    worldFx.Collect(a);
    localFx.Collect(b);
    EXPECT_NEAR(a[0].position.x, 0, 1e-4f);
    EXPECT_NEAR(b[0].position.x, 5, 1e-4f);
    // Particles leave along the object's forward axis, within the spread.
    ParticleSystem& jet = Add([](ParticleSystem& p) {
        p.rate = 0;
        p.speed = 10;
        p.spreadAngle = 10;
        p.lifetime = 10;
    });
    jet.Object().SetRotation(Quaternion::Euler(0, 90, 0));  // forward is now +x
    jet.Emit(20);
    Run(0.5f);
    jet.Collect(a);
    for (const Billboard& p : a) {
        // In 0.5 s at speed 10 a particle travels 5 units. At 10 degrees off the axis that is
        // about 4.92 forward and 0.87 sideways, so both bounds hold with a little to spare.
        EXPECT_GT(p.position.x, 4.5f);
        EXPECT_LT(std::fabs(p.position.z), 1.0f);
    }
}

TEST_F(Particles, AOneShotEffectDestroysItsObjectOnceItHasPlayedOut) {
    ParticleSystem& ps = Add([](ParticleSystem& p) {
        p.rate = 0;
        p.looping = false;
        p.duration = 0.2f;
        p.lifetime = 0.3f;
        p.bursts = {{0, 12}};
        p.autoDestroy = true;
    });
    // A Ref becomes empty when its object is destroyed, so it can be tested afterwards. The plain
    // reference ps must not be used once that has happened.
    Ref<SceneObject> object(&ps.Object());
    Run(0.3f);
    EXPECT_TRUE(object);  // the particles still live
    Run(0.3f);
    EXPECT_FALSE(object);
}

TEST_F(Particles, EachBlendModeIsOneDrawAndEveryParticleIsCounted) {
    auto burst = [](int count, bool additive) {
        return [count, additive](ParticleSystem& p) {
            p.rate = 0;
            p.lifetime = 5;
            p.speed = 0.5f;
            p.additive = additive;
            p.bursts = {{0, count}};
        };
    };
    Add(burst(40, false));
    Add(burst(25, false), {1, 0, 0});
    Add(burst(30, true), {-1, 0, 0});
    Run(0.1f);
    const RenderStats& s = system.Stats();
    EXPECT_EQ(s.particles, 95);
    // The 40 and 25 blended particles come from two objects yet share one draw, and the 30
    // additive ones take the second. Each of the 95 is a quad of two triangles.
    EXPECT_EQ(s.particleDrawCalls, 2);
    EXPECT_EQ(s.drawCalls, 2);
    EXPECT_EQ(s.triangles, 2 * 95);
}

}  // namespace
}  // namespace ironpaw
