// Hook order: a recording component writes every hook it receives into a shared journal.

#include <gtest/gtest.h>

#include "runtime/runtime.h"

using namespace ironpaw;

namespace {

// Shared by the recorders of one test, so the order of its lines is the order of hooks across
// objects.
struct Journal {
    std::vector<std::string> lines;
    std::string Joined() const {
        std::string out;
        for (auto& l : lines)
            out += (out.empty() ? "" : " ") + l;
        return out;
    }
};

class Recorder : public Component {
public:
    Journal* journal = nullptr;
    std::string tag;
    // Inside this class the name hides the engine's Log. The null check matters because hooks can
    // run within AddComponent, before AddRecorder has set the journal.
    void Log(const char* hook) {
        if (journal) journal->lines.push_back(tag + "." + hook);
    }
    void OnCreate() override { Log("create"); }
    void OnActivate() override { Log("activate"); }
    void OnStart() override { Log("start"); }
    void OnUpdate() override { Log("update"); }
    void OnLateUpdate() override { Log("late"); }
    void OnFixedUpdate() override { Log("fixed"); }
    void OnDeactivate() override { Log("deactivate"); }
    void OnDestroy() override { Log("destroy"); }
};

// Journal and tag are set after AddComponent returns. On an active object create and activate have
// run by then and go unrecorded; a test that wants to see them deactivates the object first.
Recorder& AddRecorder(SceneObject& o, Journal& j, std::string tag) {
    auto& r = o.AddComponent<Recorder>();
    r.journal = &j;
    r.tag = std::move(tag);
    return r;
}

}  // namespace

TEST(Lifecycle, FirstFrameOrderAndFixedSteps) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& a = world.CreateObject("A");
    a.SetActive(false);
    AddRecorder(a, j, "a");
    auto& b = world.CreateObject("B", &a);
    AddRecorder(b, j, "b");
    EXPECT_TRUE(j.lines.empty()) << "an inactive object runs no hook";
    // Create and activate run as a pair for one object before the next, parent before child.
    a.SetActive(true);
    EXPECT_EQ(j.Joined(), "a.create a.activate b.create b.activate");
    j.lines.clear();
    world.Tick(0.02f);  // exactly one fixed step
    // Within a frame the phases do not mix: start runs for both components, then fixed, update and
    // late.
    EXPECT_EQ(j.Joined(), "a.start b.start a.fixed b.fixed a.update b.update a.late b.late");
    j.lines.clear();
    world.Tick(0.01f);  // no fixed step this frame
    EXPECT_EQ(j.Joined(), "a.update b.update a.late b.late");
}

// Activating the object creates its components whether they are enabled or not; activate, start
// and the frame hooks wait for the component to be enabled.
TEST(Lifecycle, DisabledComponentIsCreatedButNotActivated) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& o = world.CreateObject("O");
    o.SetActive(false);
    auto& r = AddRecorder(o, j, "r");
    r.SetEnabled(false);
    o.SetActive(true);
    EXPECT_EQ(j.Joined(), "r.create");
    // Adds 0.01 s to the fixed-step time although r is disabled, so the next tick reaches 0.02 s
    // and runs one fixed step.
    world.Tick(0.01f);
    EXPECT_EQ(j.Joined(), "r.create") << "no start nor update while disabled";
    r.SetEnabled(true);
    world.Tick(0.01f);
    EXPECT_EQ(j.Joined(), "r.create r.activate r.start r.fixed r.update r.late")
        << "0.01 + 0.01 s make one fixed step";
}

// An object is active in the hierarchy when its own flag and those of its ancestors are set.
// Turning the parent off leaves the child's own flag alone, yet the child still gets its
// deactivate hook.
TEST(Lifecycle, DeactivationCascadesAndReactivationDoesNotRecreate) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& a = world.CreateObject("A");
    auto& b = world.CreateObject("B", &a);
    AddRecorder(a, j, "a");
    AddRecorder(b, j, "b");
    // Gets the first frame, with its start hooks, out of the way, so that what follows shows just
    // the effect of the switches.
    world.Tick(0.01f);
    j.lines.clear();
    a.SetActive(false);
    EXPECT_FALSE(b.ActiveInHierarchy());
    EXPECT_TRUE(b.ActiveSelf());
    EXPECT_EQ(j.Joined(), "a.deactivate b.deactivate");
    j.lines.clear();
    // b is already inactive through its parent, so clearing its own flag runs no hook. It does
    // keep b off when a comes back.
    b.SetActive(false);
    a.SetActive(true);
    EXPECT_EQ(j.Joined(), "a.activate") << "an inactive child stays inactive";
    j.lines.clear();
    b.SetActive(true);
    EXPECT_EQ(j.Joined(), "b.activate");
}

// Destroy marks an object and the end of the frame removes it, along with its children and
// components. References of all three kinds used here then test false.
TEST(Lifecycle, DestroyIsDeferredAndEmptiesReferences) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& a = world.CreateObject("A");
    auto& child = world.CreateObject("Child", &a);
    auto& ra = AddRecorder(a, j, "a");
    AddRecorder(child, j, "c");
    Ref<SceneObject> refA(a);
    Ref<Recorder> refComp(ra);
    Ref<SceneObject> refChild(child);
    world.Tick(0.01f);
    j.lines.clear();

    class Destroyer : public Component {
    public:
        Ref<SceneObject> victim;
        bool sawAlive = false;
        void OnUpdate() override {
            // The reference empties after the frame in which the victim goes, so later updates
            // would otherwise dereference null.
            if (!victim) return;
            GetWorld().Destroy(*victim.Get());
            sawAlive = static_cast<bool>(victim);  // still there until the end of the frame
        }
    };
    auto& killer = world.CreateObject("Killer").AddComponent<Destroyer>();
    killer.victim = refA;
    world.Tick(0.01f);
    EXPECT_TRUE(killer.sawAlive);
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refComp);
    EXPECT_FALSE(refChild);
    // The second tick of 0.01 s completes a fixed step, hence the fixed entries. Late update still
    // runs after the Destroy call, and both objects are deactivated before either is destroyed.
    EXPECT_EQ(
        j.Joined(),
        "a.fixed c.fixed a.update c.update a.late c.late a.deactivate c.deactivate a.destroy c.destroy");
}

TEST(Lifecycle, ComponentsAddedDuringLoadAllActivateBeforeAnyStart) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& root = world.CreateObject("Root");
    root.SetActive(false);
    // The children are made under an inactive parent, so no hook runs until the root is switched
    // on and the three go live together, as a loaded scene does.
    for (int i = 0; i < 3; ++i)
        AddRecorder(world.CreateObject("C" + std::to_string(i), &root), j, std::to_string(i));
    root.SetActive(true);
    world.Tick(0.01f);
    ASSERT_GE(j.lines.size(), 9u);
    EXPECT_EQ(j.lines[6], "0.start");
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(j.lines[i].find("start") == std::string::npos);
}

// One failing component must not stop the frame: the exception ends at the hook and its text goes
// to the log as an error.
TEST(Lifecycle, ExceptionInHookIsLoggedNotThrown) {
    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    class Thrower : public Component {
    public:
        void OnUpdate() override { throw std::runtime_error("boom"); }
    };
    world.CreateObject("T").AddComponent<Thrower>();
    EXPECT_NO_THROW(world.Tick(0.01f));
    Log::SetConsoleEnabled(true);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "boom"));
}

// The hidden object is created first, so a search that ignored the active state would return its
// recorder instead of r.
TEST(World, FindsFirstActiveByTypeAndHeldObjects) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    auto& hidden = world.CreateObject("Hidden");
    AddRecorder(hidden, j, "h");
    hidden.SetActive(false);
    auto& shown = world.CreateObject("Shown");
    auto& r = AddRecorder(shown, j, "s");
    EXPECT_EQ(world.FindFirstObjectByType<Recorder>(), &r);
    EXPECT_EQ(world.FindObjectsByType<Recorder>().size(), 1u);
    // Passing true includes components on inactive objects, which the search otherwise leaves out.
    EXPECT_EQ(world.FindObjectsByType<Recorder>(true).size(), 2u);
    EXPECT_EQ(world.AllHeldObjects().size(), 2u);
}

// Unlike Destroy, unloading a scene removes its objects at once: the references are checked
// without a tick in between. An object marked with KeepAcrossLoads is spared.
TEST(World, KeptObjectsSurviveSceneUnload) {
    Journal j;  // outlives the world, whose teardown still reports
    World world;
    Scene& first = world.CreateScene("First");
    auto& kept = world.CreateObject("Kept");
    world.KeepAcrossLoads(kept);
    auto& gone = world.CreateObject("Gone");
    AddRecorder(gone, j, "g");
    Ref<SceneObject> keptRef(kept), goneRef(gone);
    world.UnloadScene(first);
    EXPECT_TRUE(keptRef);
    EXPECT_FALSE(goneRef);
    // No create or activate appears because the recorder was added to an active object, before its
    // journal was set.
    EXPECT_EQ(j.Joined(), "g.deactivate g.destroy");
}

TEST(World, InvokeCallsRegisteredOperationAfterScaledDelay) {
    // SetEnabled(bool) is no zero-argument operation: invoking it is an error, and nothing runs.
    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Log::SetConsoleEnabled(false);
    auto& o = world.CreateObject("O");
    auto& c = o.AddComponent<Component>();
    // The name is looked up when the delay has passed, not here: after 0.02 s there is no error
    // yet, and after 0.02 + 0.04 = 0.06 s, past the 0.05 s delay, there is one.
    c.Invoke("SetEnabled", 0.05f);
    world.Tick(0.02f);
    EXPECT_EQ(sink.Count(LogLevel::Error), 0);
    world.Tick(0.04f);
    Log::SetConsoleEnabled(true);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "SetEnabled"));
}

TEST(Transform, ParentingKeepsWorldPose) {
    World world;
    auto& parent = world.CreateObject("P");
    parent.SetPosition({1, 2, 3});
    parent.SetRotation(Quaternion::Euler(0, 90, 0));
    auto& child = world.CreateObject("C");
    child.SetPosition({1, 2, 4});
    // With true the child keeps its world pose and its local pose is recalculated to fit the new
    // parent.
    child.SetParent(&parent, true);
    EXPECT_EQ(child.Position(), Vector3(1, 2, 4));
    // The child is one unit along world +z from the parent. The parent's yaw of 90 degrees takes
    // +z to +x, so undoing it takes +z to -x, which gives (-1, 0, 0).
    EXPECT_EQ(child.LocalPosition(), Vector3(-1, 0, 0));
    EXPECT_EQ(parent.Forward(), Vector3(1, 0, 0)) << "positive yaw turns +z toward +x";
    EXPECT_FALSE(parent.SetParent(&child)) << "cyclic parenting is refused";
}

// A pose version lets a reader notice that a cached pose is stale without comparing poses. It has
// to grow when the object or an ancestor moves, and must not drop when the chain of parents
// changes.
TEST(Transform, PoseVersionsAndCachedPosesFollowEveryMoveInAChain) {
    World world;
    auto& root = world.CreateObject("Root");
    auto& hip = world.CreateObject("Hip");
    auto& knee = world.CreateObject("Knee");
    auto& foot = world.CreateObject("Foot");
    hip.SetParent(&root, false);
    knee.SetParent(&hip, false);
    foot.SetParent(&knee, false);
    knee.SetLocalPosition({0, -1, 0});
    foot.SetLocalPosition({0, -1, 0});
    EXPECT_EQ(foot.Position(), Vector3(0, -2, 0));

    // A skeleton written parent first, as an animator does: each write is seen below it.
    uint64_t seen = foot.PoseVersion();
    hip.SetLocalRotation(Quaternion::Euler(0, 0, 90));
    knee.SetLocalRotation(Quaternion::Euler(0, 0, -90));
    EXPECT_GT(foot.PoseVersion(), seen);
    // The hip's 90 degrees about z swing the knee from (0, -1, 0) to (1, 0, 0). The knee's -90
    // degrees cancel the turn, so the foot hangs straight down from there at (1, -1, 0) with no
    // rotation.
    EXPECT_EQ(foot.Position(), Vector3(1, -1, 0));
    EXPECT_EQ(foot.Rotation(), Quaternion::Identity());
    seen = foot.PoseVersion();
    root.SetPosition({0, 5, 0});
    EXPECT_GT(foot.PoseVersion(), seen) << "an ancestor's move";
    EXPECT_EQ(foot.Position(), Vector3(1, 4, 0));
    root.SetRotation(Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(foot.Rotation(), Quaternion::Euler(0, 90, 0));

    // A new parent that has moved less than the old chain: the version still only grows, so a
    // reader that kept the old one sees the change.
    auto& fresh = world.CreateObject("Fresh");
    const uint64_t underOldParent = foot.PoseVersion();
    const uint64_t kneeBefore = knee.PoseVersion();
    // The world pose stays the same here, yet the versions must still rise, for the knee and for
    // the foot below it.
    knee.SetParent(&fresh, true);
    EXPECT_GT(knee.PoseVersion(), kneeBefore);
    EXPECT_GT(foot.PoseVersion(), underOldParent);
    seen = foot.PoseVersion();
    fresh.SetPosition({2, 0, 0});
    EXPECT_GT(foot.PoseVersion(), seen);
    knee.SetParent(nullptr, true);
    // seen was read before fresh moved, and that move accounts for at least one step. Asking for
    // more than seen + 1 leaves room for a further step from the detaching.
    EXPECT_GT(foot.PoseVersion(), seen + 1);
}

// Creating objects from a hook adds to the world's collections while a teardown is going through
// them. Eight per hook make it likely that a container has to grow meanwhile.
TEST(World, HooksMayMakeObjectsWhileASceneUnloadsOrTheWorldEnds) {
    class Spawner : public Component {
    public:
        void OnDeactivate() override {
            for (int i = 0; i < 8; ++i)
                GetWorld().CreateObject("Late" + std::to_string(i));
        }
    };
    {
        // The inner scope ends the world within the test, so its destructor is exercised with a
        // live Spawner. There is nothing to check afterwards; getting through is the result.
        World world;
        Scene& scene = world.CreateScene("Doomed");
        world.CreateObject("S").AddComponent<Spawner>();
        world.UnloadScene(scene);
        // Objects made by the hook neither keep the unloaded scene alive nor bring a new one into
        // being.
        EXPECT_EQ(world.SceneCount(), 0u);
        world.CreateScene("Next");
        world.CreateObject("S2").AddComponent<Spawner>();
    }  // the world's own teardown runs the hook too
}

// The marker's object is made first and belongs to the same scene, so finding it requires that no
// object is removed until the deactivation hooks have run.
TEST(World, DeactivationHooksOfAnEndingSceneStillFindItsObjects) {
    class Marker : public Component {};
    class Finder : public Component {
    public:
        // Points to a variable of the test because the component itself is gone once the scene is
        // unloaded.
        size_t* found = nullptr;
        void OnDeactivate() override { *found = GetWorld().FindObjectsByType<Marker>(true).size(); }
    };
    size_t found = 0;
    World world;
    Scene& scene = world.CreateScene("Ending");
    world.CreateObject("M").AddComponent<Marker>();
    world.CreateObject("F").AddComponent<Finder>().found = &found;
    world.UnloadScene(scene);
    EXPECT_EQ(found, 1u) << "a save made while the scene goes still sees what it saves";
}

TEST(Lifecycle, ComponentsThatJoinOrLeaveDuringAnUpdateWalk) {
    Journal j;
    World world;
    auto& late = AddRecorder(world.CreateObject("Late"), j, "late");
    auto& gone = AddRecorder(world.CreateObject("Gone"), j, "gone");
    class Switcher : public Component {
    public:
        Recorder* enable = nullptr;
        Recorder* disable = nullptr;
        void OnUpdate() override {
            if (enable) enable->SetEnabled(true);
            if (disable) disable->SetEnabled(false);
            // Makes the switch happen in one frame; without it later updates would repeat both
            // calls.
            enable = disable = nullptr;
        }
    };
    world.Tick(0.01f);  // everyone started
    late.SetEnabled(false);
    auto& s = world.CreateObject("Switcher").AddComponent<Switcher>();
    // Together with the first tick this completes 0.02 s and uses up a fixed step. The next tick
    // therefore has none, and the one after it has one again.
    world.Tick(0.01f);  // the switcher starts
    j.lines.clear();
    s.enable = &late;
    s.disable = &gone;
    // Order in the list: gone, switcher; late left it and joins again during the walk.
    world.Tick(0.01f);
    // gone is updated before the switcher turns it off and so misses just the late pass. late
    // joins after the update walk began: it gets no update in this frame but does take part in the
    // late pass. It has no start entry, as it started in the first tick.
    EXPECT_EQ(j.Joined(), "gone.update late.activate gone.deactivate late.late");
    j.lines.clear();
    world.Tick(0.01f);
    EXPECT_EQ(j.Joined(), "late.fixed late.update late.late")
        << "the joiner is updated from the next frame on";
}
