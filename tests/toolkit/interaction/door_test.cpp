// Doors: the exponential approach, toggling while moving, the automatic toggle, pushing bodies
// and blocking the navigation mesh.

#include <gtest/gtest.h>

#include "navigation/components.h"
#include "support/quiet_log.h"
#include "toolkit/interaction/interaction.h"

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::InteractionSystem;

namespace {

// Runs a door whose frame object carries the DoorInteraction while a child object, the leaf, does
// the moving. Tests set the door's fields, start it with Interact() and tick the world in steps of
// 1/60 s, then compare the leaf's local pose with the door's own state flags. The world is
// declared first because the objects and the door are references bound from it in declaration
// order. Moving and opened are separate states: a door counts as opened once the opening motion
// has ended, not when it is pressed.
struct DoorTest : ::testing::Test {
    test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    SceneObject& frame = world.CreateObject("DoorFrame");
    SceneObject& leaf = world.CreateObject("Leaf", &frame);
    DoorInteraction& door = frame.AddComponent<DoorInteraction>();

    DoorTest() {
        world.Time().fixedDeltaTime = 1.0f / 60;
        door.objectToOpen = &leaf;
    }
    void Frame() { world.Tick(1.0f / 60); }
    // Returns how many ticks the door needed, or 0 if it was already idle. A door that never
    // settles stops the loop at the limit, so a result below 2000 proves that the motion ended by
    // itself.
    int FramesUntilIdle(int limit = 2000) {
        int n = 0;
        while (door.IsMoving() && n < limit) {
            Frame();
            ++n;
        }
        return n;
    }
};

TEST_F(DoorTest, SlidingDoorClosesFivePercentPerFrameAndOpensOnlyAtTheEnd) {
    door.doorType = DoorType::SlidingDoor;
    door.slidePosition = {1, 0, 0};
    Frame();  // a frame time to step with
    door.Interact();
    EXPECT_NEAR(leaf.LocalPosition().x, 0.05f, 1e-6) << "the first step runs at once";
    EXPECT_TRUE(door.IsInAction());
    EXPECT_FALSE(door.IsOpened());
    int frames = 0;
    while (!door.IsOpened() && frames < 1000) {
        Frame();
        ++frames;
    }
    EXPECT_TRUE(door.IsOpened());
    EXPECT_LT((leaf.LocalPosition() - door.slidePosition).SqrMagnitude(), 1e-10f);
    // The remaining distance shrinks to 0.95 of itself per step and the motion ends near 1e-5
    // (1e-10 squared). ln(1e-5) / ln(0.95) is about 224.5, so 225 steps are needed; Interact()
    // made the first, which leaves 224 frames.
    EXPECT_NEAR(frames, 224, 3);
    EXPECT_FALSE(door.IsInAction());
    door.Interact();
    FramesUntilIdle();
    EXPECT_FALSE(door.IsOpened());
    // Exact equality is meant: an exponential approach alone would stop slightly short, so closing
    // has to finish on the closed position itself.
    EXPECT_EQ(leaf.LocalPosition(), Vector3::Zero());
}

TEST_F(DoorTest, ToggleWhileMovingKeepsTheEndState) {
    door.closedRotation = {0, 0, 0};
    door.openedOutRotation = {0, 90, 0};
    door.Interact();
    for (int i = 0; i < 10; ++i)
        Frame();
    const float halfway = leaf.LocalEulerAngles().y;
    door.Interact();  // a second press while opening does not reverse it
    Frame();
    EXPECT_GT(leaf.LocalEulerAngles().y, halfway);
    int frames = FramesUntilIdle();
    EXPECT_LT(frames, 2000);
    EXPECT_TRUE(door.IsOpened());
    EXPECT_NEAR(leaf.LocalEulerAngles().y, 90, 0.5f);

    door.Interact();
    for (int i = 0; i < 10; ++i)
        Frame();
    door.Interact();  // closing, pressed again: still closing
    FramesUntilIdle();
    EXPECT_FALSE(door.IsOpened());
    // Compared as an angle between rotations because a leaf a little below 0 degrees would read as
    // nearly 360 in Euler angles.
    EXPECT_NEAR(Quaternion::Angle(leaf.LocalRotation(), Quaternion::Identity()), 0, 0.5f);
}

TEST_F(DoorTest, OpeningSideAndOddCases) {
    door.openedInRotation = {0, -90, 0};
    door.openedOutRotation = {0, 90, 0};
    door.SetOpenInwardsStatus(true);
    door.Interact();
    FramesUntilIdle();
    EXPECT_NEAR(leaf.LocalEulerAngles().y, 90, 0.5f) << "a one-way door ignores the side";

    // The door has to be closed again before the two-way case, or the next press would close it
    // instead of choosing a side.
    door.Interact();
    FramesUntilIdle();
    door.opensTwoWay = true;
    door.SetOpenInwardsStatus(true);
    door.Interact();
    FramesUntilIdle();
    // The inward target of -90 degrees reads back as 270, since Euler angles are reported from 0
    // upwards.
    EXPECT_NEAR(leaf.LocalEulerAngles().y, 270, 0.5f);

    // Already at the target: the motion ends in its first step.
    DoorInteraction& still = world.CreateObject("Still").AddComponent<DoorInteraction>();
    // The rotation targets are left at their defaults and the new leaf is unrotated, so there is
    // no distance to cover and the door is open before a single frame runs.
    still.objectToOpen = &world.CreateObject("StillLeaf");
    still.Interact();
    EXPECT_TRUE(still.IsOpened());
    EXPECT_FALSE(still.IsMoving());

    // Neither kind: never moves, but still toggles itself back.
    DoorInteraction& odd = world.CreateObject("Odd").AddComponent<DoorInteraction>();
    odd.objectToOpen = &world.CreateObject("OddLeaf");
    odd.doorType = static_cast<DoorType>(7);
    odd.autoToggle = true;
    odd.autoToggleTime = 0.1f;
    odd.Interact();
    EXPECT_FALSE(odd.IsMoving());
    EXPECT_FALSE(odd.IsOpened());
}

TEST_F(DoorTest, AutoToggleClosesAndOpensOnceMore) {
    door.doorType = DoorType::SlidingDoor;
    door.slidePosition = {0, 0, 0.5f};
    door.speed = 30;
    door.autoToggle = true;
    door.autoToggleTime = 1;
    door.Interact();
    std::vector<bool> states;
    bool last = door.IsOpened();
    for (int i = 0; i < 60 * 5; ++i) {
        Frame();
        // Only changes are recorded, so the list shows the order of the states and not how long
        // each lasted.
        if (door.IsOpened() != last) states.push_back(last = door.IsOpened());
    }
    // The press opens the door, the timer closes it and then opens it once more. The five
    // simulated seconds leave room for further toggles, so the list also shows that the cycle
    // stops there.
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(door.autoToggle);
}

TEST_F(DoorTest, TimeScaleZeroHoldsTheMotion) {
    door.doorType = DoorType::SlidingDoor;
    door.slidePosition = {1, 0, 0};
    door.Interact();
    world.Time().timeScale = 0;
    // Read after Interact(), so that any step taken inside that call belongs to the starting point
    // and only later frames are judged.
    const Vector3 held = leaf.LocalPosition();
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(leaf.LocalPosition(), held);
    // Zero time scale pauses the motion without cancelling it.
    EXPECT_TRUE(door.IsMoving());
}

TEST_F(DoorTest, KinematicLeafPushesABodyInsteadOfPassingThrough) {
    // A slab sliding 3 units along +x through a box standing in its way.
    door.doorType = DoorType::SlidingDoor;
    door.slidePosition = {3, 0, 0};
    door.speed = 6;
    leaf.AddComponent<BoxCollider>().size = {0.2f, 2, 2};
    auto& leafBody = leaf.AddComponent<Rigidbody>();
    leafBody.isKinematic = true;
    leafBody.useGravity = false;
    SceneObject& crate = world.CreateObject("Crate");
    crate.SetPosition({1, 0, 0});
    crate.AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    auto& crateBody = crate.AddComponent<Rigidbody>();
    // There is no floor in this scene; without gravity the crate stays at the height of the leaf
    // and can only be moved by being pushed.
    crateBody.useGravity = false;
    Frame();
    door.Interact();
    FramesUntilIdle();
    EXPECT_TRUE(door.IsOpened());
    EXPECT_NEAR(leaf.LocalPosition().x, 3, 1e-3);
    // The leaf's front face ends at 3 + 0.1 = 3.1 and the crate is 0.25 deep from its centre, so a
    // pushed crate ends near 3.35 or beyond. One that was passed through would still be near 1.
    EXPECT_GT(crate.Position().x, 3.0f) << "the crate was pushed ahead of the leaf, not passed";
}

TEST_F(DoorTest, ObstacleBlocksUnlessFullyOpen) {
    auto& obstacle = leaf.AddComponent<NavMeshObstacle>();
    door.doorType = DoorType::SlidingDoor;
    door.slidePosition = {1, 0, 0};
    // The obstacle joins the leaf after the fixture has built the door, so activation is run again
    // by hand before the obstacle is checked.
    door.OnActivate();
    EXPECT_TRUE(obstacle.Enabled());
    door.Interact();
    EXPECT_TRUE(obstacle.Enabled()) << "still in the way while opening";
    FramesUntilIdle();
    EXPECT_FALSE(obstacle.Enabled());
    door.Interact();
    // No frame runs between the press and this check: the obstacle returns within Interact()
    // itself.
    EXPECT_TRUE(obstacle.Enabled()) << "blocks again as soon as it starts closing";
}

}  // namespace
