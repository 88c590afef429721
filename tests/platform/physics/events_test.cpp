// Contact and trigger callbacks, recorded in order: transitions, who hears them, filters, and
// changes made from inside a callback.

#include "physics_fixture.h"

namespace physics_test {
namespace {

using Events = PhysicsTest;
using Lines = std::vector<std::string>;

/// A ball that glides along +x without gravity, through whatever lies on its way.
Rigidbody& Glider(PhysicsTest& t, SceneObject& o, float speed) {
    o.AddComponent<SphereCollider>().radius = 0.25f;
    auto& rb = o.AddComponent<Rigidbody>();
    rb.useGravity = false;
    rb.SetVelocity({speed, 0, 0});
    (void)t;
    return rb;
}

TEST_F(Events, TriggerRaisesEnterStayExitOncePerTransitionOnBothSides) {
    SceneObject& zone = StaticBox("Zone", {0, 0, 0}, {2, 2, 2});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    Record(zone, "zone");
    SceneObject& ball = world.CreateObject("Ball");
    ball.SetPosition({-3, 0, 0});
    Glider(*this, ball, 5);  // crosses the 2.5 m of overlap in half a second
    Record(ball, "ball");

    Step(100);
    EXPECT_EQ(Compressed("zone"),
              (Lines{"zone:trigger-enter:Ball", "zone:trigger-stay:Ball", "zone:trigger-exit:Ball"}));
    EXPECT_EQ(Compressed("ball"),
              (Lines{"ball:trigger-enter:Zone", "ball:trigger-stay:Zone", "ball:trigger-exit:Zone"}));
    EXPECT_EQ(Count("zone:trigger-enter:Ball"), 1);
    EXPECT_EQ(Count("zone:trigger-exit:Ball"), 1);
    // Overlap lasts while the centre is within 1.25 of the zone's centre: 2.5 m at 5 m/s.
    EXPECT_NEAR(Count("zone:trigger-stay:Ball"), 24, 2);
    EXPECT_EQ(Count("ball:trigger-stay:Zone"), Count("zone:trigger-stay:Ball"));
    EXPECT_NEAR(ball.Position().x, -3 + 100 * kStep * 5, 1e-3f) << "a trigger pushes nothing";
}

TEST_F(Events, TriggersNeedABodyOnOneSideKinematicCounts) {
    SceneObject& zone = StaticBox("Zone", {0, 0, 0}, {2, 2, 2});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    Record(zone, "zone");
    StaticBox("Rock", {0.5f, 0, 0});  // static: no events with a static trigger
    Rigidbody& lift = BodyBox("Lift", {0, 5, 0});
    lift.isKinematic = true;
    Step(2);
    EXPECT_TRUE(journal.empty());
    lift.MovePosition({0, 0.5f, 0});
    Step(3);
    EXPECT_EQ(Compressed("zone"), (Lines{"zone:trigger-enter:Lift", "zone:trigger-stay:Lift"}));
}

TEST_F(Events, ContactOnLandingCarriesPointsNormalImpulseAndRelativeVelocity) {
    SceneObject& ground = Ground(0);
    Record(ground, "ground");
    Rigidbody& crate = BodyBox("Crate", {0, 2, 0});
    Recorder& rec = Record(crate.Object(), "crate");
    Collision landing;
    bool landed = false;
    rec.then = [&](const std::string& event, Collider&) {
        if (event == "contact-enter") {
            landing = rec.lastCollision;
            landed = true;
        }
    };
    Step(100);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landing.OtherObject(), &ground);
    EXPECT_FALSE(landing.rigidbody);
    EXPECT_EQ(landing.thisCollider.Get(), crate.Object().GetComponent<Collider>());
    ASSERT_GE(landing.ContactCount(), 1);
    for (const ContactPoint& p : landing.contacts) {
        EXPECT_GT(p.normal.y, 0.999f) << "from the ground toward the crate";
        EXPECT_NEAR(p.point.y, 0, 0.05f);
    }
    EXPECT_GT(landing.relativeVelocity.y, 5.0f) << "the ground rises toward the falling crate";
    EXPECT_GT(landing.impulse.y, 0.0f);
    EXPECT_EQ(Compressed("crate"), (Lines{"crate:contact-enter:Ground", "crate:contact-stay:Ground"}));
    EXPECT_EQ(Compressed("ground"), (Lines{"ground:contact-enter:Crate", "ground:contact-stay:Crate"}));

    crate.SetPosition({0, 5, 0});
    Step();
    EXPECT_EQ(Count("crate:contact-exit:Ground"), 1);
    EXPECT_EQ(Count("ground:contact-exit:Crate"), 1);
    EXPECT_TRUE(rec.lastCollision.contacts.empty());
}

TEST_F(Events, ABodysObjectHearsTheContactsOfItsChildColliders) {
    Ground(0);
    SceneObject& robot = world.CreateObject("Robot");
    robot.SetPosition({0, 1, 0});
    robot.AddComponent<Rigidbody>();
    SceneObject& foot = world.CreateObject("Foot", &robot);
    foot.SetLocalPosition({0, 0, 0});
    foot.AddComponent<SphereCollider>().radius = 0.3f;
    SceneObject& zone = StaticBox("Zone", {0, 0, 0}, {4, 4, 4});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    Record(robot, "robot");
    Record(foot, "foot");
    Step(3);
    EXPECT_EQ(Count("robot:trigger-enter:Zone"), 1);
    EXPECT_EQ(Count("foot:trigger-enter:Zone"), 1);
}

TEST_F(Events, IgnoredPairsPassThroughAndCanBeRestored) {
    SceneObject& floor = Ground(0);
    Record(floor, "floor");
    Rigidbody& a = BodyBox("A", {0, 1, 0});
    Rigidbody& b = BodyBox("B", {3, 1, 0});
    Collider& floorCol = *floor.GetComponent<Collider>();
    physics.IgnoreCollision(*a.Object().GetComponent<Collider>(), floorCol);
    EXPECT_TRUE(physics.GetIgnoreCollision(floorCol, *a.Object().GetComponent<Collider>()));
    Step(50);
    EXPECT_LT(a.Object().Position().y, -2.0f) << "A fell through the floor";
    EXPECT_NEAR(b.Object().Position().y, 0.5f, 0.02f) << "B did not";
    EXPECT_EQ(Count("floor:contact-enter:A"), 0);
    EXPECT_EQ(Count("floor:contact-enter:B"), 1);

    physics.IgnoreCollision(*a.Object().GetComponent<Collider>(), floorCol, false);
    a.SetPosition({0, 1, 0});
    a.SetVelocity(Vector3::Zero());
    Step(50);
    EXPECT_NEAR(a.Object().Position().y, 0.5f, 0.02f);
    EXPECT_EQ(Count("floor:contact-enter:A"), 1);
}

TEST_F(Events, LayerMatrixDecidesWhoTouchesAndFollowsLayerChanges) {
    SceneObject& floor = Ground(0);
    floor.SetLayer(9);
    physics.IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(9, 8));
    Rigidbody& ghost = BodyBox("Ghost", {0, 1, 0});
    ghost.Object().SetLayer(8);
    Rigidbody& solid = BodyBox("Solid", {3, 1, 0});
    solid.Object().SetLayer(10);
    Step(50);
    EXPECT_LT(ghost.Object().Position().y, -2.0f);
    EXPECT_NEAR(solid.Object().Position().y, 0.5f, 0.02f);

    solid.Object().SetLayer(8);  // takes effect at the next step: it falls too
    Step(50);
    EXPECT_LT(solid.Object().Position().y, -2.0f);
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(8, 10));
}

TEST_F(Events, DestroyingInsideACallbackEndsThePairSilently) {
    SceneObject& zone = StaticBox("Zone", {0, 0, 0}, {2, 2, 2});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    Recorder& zoneRec = Record(zone, "zone");
    SceneObject& self = world.CreateObject("SelfDestroyer");  // destroys itself (deferred)
    self.SetPosition({-1.5f, 0, 0});
    Glider(*this, self, 5);
    Recorder& selfRec = Record(self, "self");
    SceneObject& victim = world.CreateObject("Victim");  // destroyed at once by the zone
    victim.SetPosition({-1.5f, 0, 0.6f});                // clear of the other ball
    Glider(*this, victim, 5);
    Record(victim, "victim");
    selfRec.then = [&](const std::string& event, Collider&) {
        if (event == "trigger-enter") world.Destroy(self);
    };
    zoneRec.then = [&](const std::string& event, Collider& other) {
        if (event == "trigger-enter" && other.Object().Name() == "Victim")
            world.DestroyImmediate(other.Object());
    };
    Step(40);
    EXPECT_EQ(Count("zone:trigger-enter:SelfDestroyer"), 1);
    EXPECT_EQ(Count("self:trigger-enter:Zone"), 1);
    EXPECT_EQ(Count("zone:trigger-enter:Victim"), 1);
    EXPECT_EQ(Compressed("victim"), Lines{}) << "destroyed before its own side was told";
    EXPECT_EQ(journal.size(), 3u) << "no stay and no exit for destroyed colliders";
    EXPECT_EQ(world.FindObject("SelfDestroyer"), nullptr);
    EXPECT_EQ(physics.BodyCount(), 0);
}

TEST_F(Events, DisablingInsideACallbackRaisesExitOnceAtTheNextStep) {
    Ground(0);
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    SceneObject& ground = *world.FindObject("Ground");
    Recorder& groundRec = Record(ground, "ground");
    Record(crate.Object(), "crate");
    auto* crateCol = crate.Object().GetComponent<Collider>();
    groundRec.then = [&](const std::string& event, Collider&) {
        if (event == "contact-stay") crateCol->SetEnabled(false);
    };
    Step(10);
    EXPECT_EQ(Compressed("ground"), (Lines{"ground:contact-enter:Crate", "ground:contact-stay:Crate",
                                           "ground:contact-exit:Crate"}));
    EXPECT_EQ(Count("ground:contact-exit:Crate"), 1);
    EXPECT_EQ(Count("crate:contact-exit:Ground"), 1) << "the disabled collider's object is still active";
    EXPECT_FALSE(crateCol->IsSimulated());
}

TEST_F(Events, TurningTheOtherBodyOffInsideItsContactKeepsItsReferenceSound) {
    // The contact record names the other body; here the hook turns that body off (its simulation
    // record goes at once) and later on again.
    Ground(0);
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    Recorder& groundRec = Record(*world.FindObject("Ground"), "ground");
    bool off = false;
    groundRec.then = [&](const std::string& event, Collider&) {
        if (event == "contact-stay" && !off) {
            EXPECT_EQ(groundRec.lastCollision.rigidbody.Get(), &crate);
            crate.Object().SetActive(false);
            off = true;
        }
    };
    Step(5);
    ASSERT_TRUE(off);
    EXPECT_EQ(groundRec.lastCollision.rigidbody.Get(), &crate) << "the copy the hook kept still names it";
    crate.Object().SetActive(true);
    groundRec.then = nullptr;
    Step(5);
    EXPECT_EQ(groundRec.lastCollision.rigidbody.Get(), &crate);
    EXPECT_EQ(Count("ground:contact-enter:Crate"), 2);
}

TEST_F(Events, AListenerReplacedAtOnceInsideACallbackIsNotCalledButItsSuccessorIs) {
    // The ground hears each pair first; its hook swaps the crate's listener for a new one at once
    // (the crate keeps its number of components), before the crate's side of the same pair is told.
    Ground(0);
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    Recorder& groundRec = Record(*world.FindObject("Ground"), "ground");
    Recorder* old = &Record(crate.Object(), "old");
    groundRec.then = [&](const std::string& event, Collider&) {
        if (event != "contact-stay" || !old) return;
        world.DestroyImmediate(*old);
        old = nullptr;
        Record(crate.Object(), "new");
    };
    Step(5);
    EXPECT_EQ(Compressed("old"), Lines{"old:contact-enter:Ground"});
    EXPECT_EQ(Compressed("new"), Lines{"new:contact-stay:Ground"});
    EXPECT_EQ(Count("new:contact-stay:Ground"), Count("ground:contact-stay:Crate"))
        << "the successor hears the stay of the step it came in";
}

TEST_F(Events, EachColliderOfABodyMakesItsOwnPairThatStaysWithoutNewEnters) {
    // A plank of two boxes on one body lands flat: one pair per box, entered once and then kept
    // from step to step while the plank lies still, next to a plain crate doing the same.
    SceneObject& ground = Ground(0);
    SceneObject& plank = world.CreateObject("Plank");
    plank.SetPosition({0, 0.6f, 0});
    plank.AddComponent<BoxCollider>().center = {-0.6f, 0, 0};
    plank.AddComponent<BoxCollider>().center = {0.6f, 0, 0};
    plank.AddComponent<Rigidbody>();
    BodyBox("Crate", {4, 0.5f, 0});
    Record(ground, "ground");
    Record(plank, "plank");
    Step(40);
    EXPECT_EQ(Count("ground:contact-enter:Plank"), 2);
    EXPECT_EQ(Count("plank:contact-enter:Ground"), 2);
    EXPECT_EQ(Count("ground:contact-enter:Crate"), 1);
    EXPECT_EQ(Count("ground:contact-exit:Plank"), 0);
    EXPECT_GT(Count("ground:contact-stay:Plank"), 60) << "both pairs stay in the later steps";
}

TEST_F(Events, AThrowingHookIsLoggedAndTheOthersStillRun) {
    struct Thrower : Component {
        void OnContactEnter(const Collision&) override { throw std::runtime_error("boom"); }
    };
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    Ground(0);
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    crate.Object().AddComponent<Thrower>();
    Record(crate.Object(), "crate");
    Step(5);
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "OnContactEnter of"));
    EXPECT_TRUE(sink.HasContaining(LogLevel::Error, "threw: boom"));
    EXPECT_EQ(Count("crate:contact-enter:Ground"), 1);
}

/// Checks, inside each contact hook, that the record names this side and the other side rightly.
class SideChecker : public Component {
public:
    int hooks = 0;
    std::vector<std::string> faults;
    void OnContactEnter(const Collision& c) override { Check(c); }
    void OnContactStay(const Collision& c) override { Check(c); }
    void OnContactExit(const Collision& c) override { Check(c); }

private:
    void Check(const Collision& c) {
        ++hooks;
        Collider* self = c.thisCollider.Get();
        Collider* other = c.collider.Get();
        if (!self || !other) {
            faults.push_back(Object().Name() + ": empty collider reference");
            return;
        }
        if (&self->Object() != &Object()) faults.push_back(Object().Name() + ": thisCollider is not mine");
        if (c.rigidbody.Get() != other->AttachedRigidbody())
            faults.push_back(Object().Name() + ": rigidbody of " + other->Object().Name() + " is wrong");
    }
};

TEST_F(Events, EachSideOfEveryPairGetsItsOwnCollidersAndTheOthersBody) {
    // A pile: static ground, two bodies stacked, a third beside them; pairs with and without a
    // body on the other side alternate within each step, and both sides of a pair are heard.
    SceneObject& ground = Ground(0);
    Rigidbody& low = BodyBox("Low", {0, 0.5f, 0});
    Rigidbody& high = BodyBox("High", {0, 1.5f, 0});
    Rigidbody& side = BodyBox("Side", {1.0f, 0.5f, 0});
    std::vector<SideChecker*> checkers;
    for (SceneObject* o : {&ground, &low.Object(), &high.Object(), &side.Object()})
        checkers.push_back(&o->AddComponent<SideChecker>());
    Step(20);
    high.SetPosition({0, 6, 0});  // an exit between two bodies
    Step(2);
    for (SideChecker* c : checkers) {
        EXPECT_GT(c->hooks, 0) << c->Object().Name();
        EXPECT_TRUE(c->faults.empty()) << c->Object().Name() << ": " << c->faults.front();
    }
}

TEST_F(Events, PairsThatKeepTouchingStayWhileOtherContactsComeAndGo) {
    // A row of crates at rest. Then the first and third go, a fourth is lifted off and a new one
    // lands: the library's list of contacts is reordered under the survivors, whose pairs must
    // keep staying, once a step, without a new enter or an exit.
    SceneObject& ground = Ground(0);
    std::vector<Rigidbody*> crates;
    for (int i = 0; i < 6; ++i) {
        crates.push_back(&BodyBox("Crate" + std::to_string(i), {i * 2.0f, 0.5f, 0}));
        Record(crates.back()->Object(), "c" + std::to_string(i));
    }
    Step(30);
    journal.clear();
    world.DestroyImmediate(crates[0]->Object());
    world.DestroyImmediate(crates[2]->Object());
    crates[4]->SetPosition({8, 5, 0});
    BodyBox("Late", {20, 0.6f, 0});
    Record(ground, "ground");
    const int steps = 12;
    Step(steps);
    for (int i : {1, 3, 5}) {
        const std::string tag = "c" + std::to_string(i);
        EXPECT_EQ(Count(tag + ":contact-stay:Ground"), steps) << tag;
        EXPECT_EQ(Count(tag + ":contact-enter:Ground") + Count(tag + ":contact-exit:Ground"), 0) << tag;
    }
    EXPECT_EQ(Count("c4:contact-exit:Ground"), 1);
    EXPECT_EQ(Count("c4:contact-enter:Ground"), 0) << "still in the air";
    EXPECT_EQ(Count("ground:contact-enter:Late"), 1);
    EXPECT_EQ(Count("ground:contact-exit:Late"), 0);
}

TEST_F(Events, ListenersAreHeardAsTheyAreAtEachStep) {
    // A crate at rest, first heard by nobody (its pair is not followed), then by a listener that
    // comes, is turned off (nobody follows the pair again) and on, and is replaced between steps
    // by another in its place (the pair goes on).
    Ground(0);
    Rigidbody& crate = BodyBox("Crate", {0, 0.5f, 0});
    Step(20);
    Recorder& first = Record(crate.Object(), "first");
    Step(3);
    first.SetEnabled(false);
    Step(3);
    EXPECT_EQ(journal.size(), 3u) << "nothing heard while turned off";
    first.SetEnabled(true);
    Step(2);
    world.DestroyImmediate(first);
    Record(crate.Object(), "second");
    Step(2);
    EXPECT_EQ(journal,
              (Lines{"first:contact-enter:Ground", "first:contact-stay:Ground", "first:contact-stay:Ground",
                     "first:contact-enter:Ground", "first:contact-stay:Ground", "second:contact-stay:Ground",
                     "second:contact-stay:Ground"}));
}

TEST_F(Events, EditsOfAColliderAtRestTakeEffect) {
    // Each edit comes after the shape has been the same for many steps; the body settles on the
    // new shape.
    struct Case {
        const char* name;
        std::function<void(SceneObject&)> edit;
        float restY;
    };
    const Case cases[] = {
        {"box size",
         [](SceneObject& o) {
             o.GetComponent<BoxCollider>()->size = {1, 3, 1};
         },
         1.5f},
        {"box center",
         [](SceneObject& o) {
             o.GetComponent<BoxCollider>()->center = {0, 1, 0};
         },
         -0.5f},
        {"sphere radius", [](SceneObject& o) { o.GetComponent<SphereCollider>()->radius = 1; }, 1.0f},
    };
    for (const Case& c : cases) {
        World w;
        w.Time().fixedDeltaTime = kStep;
        SceneObject& ground = w.CreateObject("Ground");
        ground.SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {40, 1, 40};
        SceneObject& o = w.CreateObject("Body");
        const bool sphere = std::string(c.name).rfind("sphere", 0) == 0;
        o.SetPosition({0, 0.5f, 0});
        if (sphere)
            o.AddComponent<SphereCollider>().radius = 0.5f;
        else
            o.AddComponent<BoxCollider>();
        o.AddComponent<Rigidbody>().constraints = RigidbodyConstraints::FreezeRotation;
        for (int i = 0; i < 30; ++i)
            w.Tick(kStep);
        c.edit(o);
        for (int i = 0; i < 150; ++i)
            w.Tick(kStep);
        EXPECT_NEAR(o.Position().y, c.restY, 0.05f) << c.name;
    }
}

}  // namespace
}  // namespace physics_test
