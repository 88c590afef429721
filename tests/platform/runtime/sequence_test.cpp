// Sequences: each kind of wait, nesting, and stopping with the owner.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

using namespace ironpaw;

namespace {

// Drives coroutine sequences on a component and checks when each slice of them runs. The
// coroutines append markers to a shared log, so the order of entries shows where in a frame a wait
// resumes. A test creates a World, adds a component, hands a coroutine to StartSequence and then
// moves time on by hand with Tick. StartSequence runs the body at once up to its first wait; the
// rest runs inside later ticks. The later tests stop the owner from outside or from within the
// coroutine and count the resumes that still happen.
class Runner : public Component {
public:
    std::vector<std::string> log;
    Sequence WaitScaled(float s) {
        log.push_back("begin");
        co_await WaitSeconds(s);
        log.push_back("scaled");
    }
    Sequence WaitReal(float s) {
        co_await WaitRealSeconds(s);
        log.push_back("real");
    }
    Sequence Frames() {
        co_await WaitNextFrame();
        log.push_back("frame" + std::to_string(GetWorld().Time().frameCount));
        co_await WaitEndOfFrame();
        log.push_back("end");
    }
    Sequence Inner() {
        log.push_back("inner");
        co_await WaitNextFrame();
        log.push_back("inner-done");
    }
    Sequence Outer() {
        co_await Inner();
        log.push_back("outer-done");
    }
    // The operation is taken by value so that the coroutine frame holds its own share of it across
    // the wait; a reference could dangle by then.
    Sequence ForOp(AsyncOperationPtr op) {
        co_await WaitFor(op);
        log.push_back("op");
    }
    void OnLateUpdate() override { log.push_back("late"); }
};

}  // namespace

TEST(Sequence, ScaledWaitStopsWhileTimeScaleIsZeroRealWaitGoesOn) {
    World world;
    auto& r = world.CreateObject("R").AddComponent<Runner>();
    r.StartSequence(r.WaitScaled(0.1f));
    r.StartSequence(r.WaitReal(0.1f));
    EXPECT_EQ(r.log, std::vector<std::string>{"begin"}) << "runs at once up to its first wait";
    // Ten ticks of 0.05 pass 0.5 s of real time, well over 0.1 s, while scaled time gains nothing.
    // Back at scale 1, 0.05 + 0.06 = 0.11 s ends the scaled wait.
    world.Time().timeScale = 0;
    for (int i = 0; i < 10; ++i)
        world.Tick(0.05f);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "real"), 1);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "scaled"), 0);
    world.Time().timeScale = 1;
    world.Tick(0.05f);
    world.Tick(0.06f);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "scaled"), 1);
}

TEST(Sequence, NextFrameAndEndOfFrame) {
    World world;
    auto& r = world.CreateObject("R").AddComponent<Runner>();
    world.Tick(0.01f);
    // The first tick logged its own "late" and was frame 1, so the tick under test is frame 2.
    r.log.clear();
    r.StartSequence(r.Frames());
    world.Tick(0.01f);
    // Both waits end within one tick, one before OnLateUpdate and one after it. The extra
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(r.log, (std::vector<std::string>{"frame2", "late", "end"}));
}

TEST(Sequence, NestedSequenceRunsToItsEndFirst) {
    World world;
    auto& r = world.CreateObject("R").AddComponent<Runner>();
    r.StartSequence(r.Outer());
    EXPECT_EQ(r.log, std::vector<std::string>{"inner"});
    world.Tick(0.01f);
    // Outer goes on in the same tick that ends Inner, with no extra frame between them.
    EXPECT_EQ(r.log, (std::vector<std::string>{"inner", "inner-done", "outer-done", "late"}));
}

TEST(Sequence, WaitsForAnAsyncOperation) {
    World world;
    auto& r = world.CreateObject("R").AddComponent<Runner>();
    auto op = std::make_shared<AsyncOperation>();
    r.StartSequence(r.ForOp(op));
    world.Tick(0.01f);
    EXPECT_TRUE(std::find(r.log.begin(), r.log.end(), "op") == r.log.end());
    op->Complete();
    world.Tick(0.01f);
    EXPECT_TRUE(std::find(r.log.begin(), r.log.end(), "op") != r.log.end());
}

TEST(Sequence, StopsWhenOwnerDeactivatedOrDestroyed) {
    World world;
    auto& o = world.CreateObject("R");
    auto& r = o.AddComponent<Runner>();
    SequenceHandle h = r.StartSequence(r.WaitScaled(0.05f));
    EXPECT_TRUE(h.IsRunning());
    // The stop takes effect without a tick and is final: after reactivation 5 x 0.05 = 0.25 s go
    // by, far more than the 0.05 s wait, and nothing resumes.
    o.SetActive(false);
    EXPECT_FALSE(h.IsRunning());
    o.SetActive(true);
    for (int i = 0; i < 5; ++i)
        world.Tick(0.05f);
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "scaled"), 0);

    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    o.SetActive(false);
    EXPECT_FALSE(r.StartSequence(r.WaitScaled(1)).IsRunning()) << "cannot start on an inactive object";
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(sink.Count(LogLevel::Error), 1);

    o.SetActive(true);
    h = r.StartSequence(r.WaitScaled(0.05f));
    world.Destroy(o);
    // This tick is shorter than the 0.05 s wait, so the sequence cannot have ended by itself;
    // losing its owner stopped it.
    world.Tick(0.01f);
    EXPECT_FALSE(h.IsRunning());
}

TEST(Sequence, DeactivatingItsOwnObjectFromInsideIsSafe) {
    class SelfStopper : public Component {
    public:
        int after = 0;
        Sequence Run() {
            co_await WaitNextFrame();
            Object().SetActive(false);  // destroys nothing while this frame runs
            // Still reached with the owner off, because a running slice continues to its next
            // wait. Only the resume after that wait is dropped, so the count ends at 1, not 2.
            ++after;
            co_await WaitNextFrame();
            ++after;
        }
    };
    World world;
    auto& s = world.CreateObject("S").AddComponent<SelfStopper>();
    s.StartSequence(s.Run());
    for (int i = 0; i < 3; ++i)
        world.Tick(0.01f);
    EXPECT_EQ(s.after, 1);
}

TEST(Sequence, RestartedAfterAStopInTheSameFrameRunsOncePerFrame) {
    class EndOfFrameCounter : public Component {
    public:
        int resumes = 0;
        Sequence Loop() {
            for (;;) {
                co_await WaitEndOfFrame();
                ++resumes;
            }
        }
    };
    World world;
    auto& o = world.CreateObject("C");
    auto& c = o.AddComponent<EndOfFrameCounter>();
    c.StartSequence(c.Loop());
    world.Tick(0.01f);
    o.SetActive(false);
    o.SetActive(true);
    c.StartSequence(c.Loop());
    world.Tick(0.01f);
    // Counting starts once the restart has settled. If the stopped loop's wait were still queued,
    // two loops would resume per frame and give 10 instead of 5.
    c.resumes = 0;
    for (int i = 0; i < 5; ++i)
        world.Tick(0.01f);
    EXPECT_EQ(c.resumes, 5);
}

TEST(Sequence, FirstSliceThatSwitchesItsOwnerOffStopsIt) {
    class Hider : public Component {
    public:
        int after = 0;
        Sequence HideThenCount() {
            // Runs inside StartSequence, before the caller has a handle. The slice goes on to its
            // wait, but the handle comes back not running and the increment is never reached.
            Object().SetActive(false);
            for (;;) {
                co_await WaitNextFrame();
                ++after;
            }
        }
    };
    World world;
    auto& h = world.CreateObject("H").AddComponent<Hider>();
    EXPECT_FALSE(h.StartSequence(h.HideThenCount()).IsRunning());
    for (int i = 0; i < 5; ++i)
        world.Tick(0.01f);
    EXPECT_EQ(h.after, 0);
}
