// Looking at interactables: the sweep's choice, the floating name, "Use", and the timed panel.

#include <gtest/gtest.h>

#include "camera/camera.h"
#include "input/input.h"
#include "support/quiet_log.h"
#include "toolkit/interaction/interaction.h"

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::InteractionSystem;

namespace {

// Puts a camera, a scanner on a player and a small screen interface into one world and checks what
// the scanner picks as the camera looks around. On a tick the scanner sweeps a sphere from the
// camera, makes a qualifying Interactable current and has the interface show its name and button.
// The current object can then be fired by the "Use" button or by calling the scanner's Interact(),
// and the two paths treat it differently afterwards. The interface also runs a countdown for its
// information panel, which follows scaled world time. Sweep results need a Frame() after a change
// before they can be read.
constexpr int kInteractableLayer = 8;

// The object references are bound in declaration order, so the world and uiRoot must stand before
// the members created from them. The constructor wires the interface first, because the scanner is
// given a pointer to it.
struct InteractionTest : ::testing::Test {
    test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    SceneObject& cameraObject = world.CreateObject("Camera");
    SceneObject& uiRoot = world.CreateObject("UI");
    SceneObject& button = world.CreateObject("InteractButton", &uiRoot);
    SceneObject& panel = world.CreateObject("InfoPanel", &uiRoot);
    SceneObject& label = world.CreateObject("NameLabel", &uiRoot);
    InteractionUI* ui = nullptr;
    InteractionSystem* scanner = nullptr;

    InteractionTest() {
        world.Time().fixedDeltaTime = 1.0f / 60;
        // The scanner is never handed a camera; it finds this object by itself, which the first
        // test checks through MainCamera().
        cameraObject.SetTag("MainCamera");
        cameraObject.AddComponent<Camera>();
        auto& labelComponent = label.AddComponent<WorldLabel>();
        labelComponent.text = &label.AddComponent<ui::Text>();
        SceneObject& uiObject = world.CreateObject("InteractionUI", &uiRoot);
        // Kept inactive while its fields are filled, so that activation finds the panel, the label
        // and the button already connected. The player below is built in the same way.
        uiObject.SetActive(false);
        ui = &uiObject.AddComponent<InteractionUI>();
        ui->interactButton = &button;
        ui->interactableInfo = &panel;
        ui->interactableInfoText = &panel.AddComponent<ui::Text>();
        ui->interactableIndicator = &labelComponent;
        ui->crosshair = &uiRoot.AddComponent<ui::Image>();
        // Half a second is 30 frames at the fixture's 1/60 s; the frame counts in the countdown
        // test are built on this.
        ui->onScreenTimer = 0.5f;
        uiObject.SetActive(true);

        SceneObject& player = world.CreateObject("Player");
        player.SetActive(false);
        scanner = &player.AddComponent<InteractionSystem>();
        scanner->interactionUI = ui;
        scanner->radius = 0.2f;
        scanner->checkDistance = 10;
        scanner->interactableLayerMask = LayerMask::Only(kInteractableLayer);
        player.SetActive(true);
    }

    // Makes a sphere of radius 0.5 on the scanned layer. `reach` is the object's own limit,
    // separate from the scanner's sweep length of 10, and both must be met for it to become
    // current.
    Interactable& Thing(const std::string& name, Vector3 at, float reach = 5) {
        SceneObject& o = world.CreateObject(name);
        o.SetPosition(at);
        o.SetLayer(kInteractableLayer);
        o.AddComponent<SphereCollider>().radius = 0.5f;
        auto& i = o.AddComponent<Interactable>();
        i.interactableName = name;
        i.interactionDistance = reach;
        return i;
    }
    void Frame() { world.Tick(1.0f / 60); }
};

TEST_F(InteractionTest, LookingAtAThingShowsItsNameAndButtonUntilLookingAway) {
    EXPECT_FALSE(label.ActiveSelf()) << "the name starts hidden";
    EXPECT_FALSE(panel.ActiveSelf());
    Interactable& key = Thing("Key", {0, 0, 3});
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), &key);
    EXPECT_TRUE(button.ActiveSelf());
    EXPECT_TRUE(label.ActiveSelf());
    EXPECT_EQ(label.GetComponent<ui::Text>()->GetText(), "Key");
    EXPECT_EQ(scanner->MainCamera(), &cameraObject);

    // Half a turn puts the key, at z = 3, behind the camera.
    cameraObject.SetEulerAngles({0, 180, 0});
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr);
    EXPECT_FALSE(button.ActiveSelf());
    EXPECT_FALSE(label.ActiveSelf());
    EXPECT_EQ(label.GetComponent<ui::Text>()->GetText(), "");
}

TEST_F(InteractionTest, WhatTheSweepSkips) {
    // The swept sphere (0.2) touches the thing (0.5 at 3) after 2.3: just beyond a reach of 2.29.
    Interactable& far = Thing("Far", {0, 0, 3}, 2.29f);
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr);
    // The measured distance is the travel of the swept sphere until contact, 3 - 0.5 - 0.2 = 2.3,
    // not the distance to the object's centre. 2.29 and 2.31 bracket that value.
    far.interactionDistance = 2.31f;
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), &far);

    far.SetInteractionStatus(false);
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr) << "a disabled interactable never becomes current";
    far.SetInteractionStatus(true);

    scanner->interactableLayerMask = LayerMask::Only(kInteractableLayer + 1);
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr) << "outside the layer mask";
    scanner->interactableLayerMask = LayerMask::Only(kInteractableLayer);

    // A collider on a child without its own Interactable is not found.
    far.Object().GetComponent<SphereCollider>()->SetEnabled(false);
    // The parent's own collider is off, so only the child can be hit. The child sits in the same
    // place and on the right layer, which leaves the missing Interactable as the reason for
    // finding nothing.
    SceneObject& child = world.CreateObject("Handle", &far.Object());
    child.SetLayer(kInteractableLayer);
    child.AddComponent<SphereCollider>().radius = 0.5f;
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr);

    scanner->interactableLayerMask = LayerMask::Nothing();
    // With its collider back the object would qualify again, so the empty mask alone explains the
    // result.
    far.Object().GetComponent<SphereCollider>()->SetEnabled(true);
    Frame();
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr) << "an empty mask sees nothing";
}

TEST_F(InteractionTest, FirstListedHitWinsNotTheNearest) {
    Interactable& near = Thing("Near", {0, 0, 2});
    Interactable& far = Thing("Far", {0, 0, 6});
    Frame();
    // The list is bounded by the sweep length and not by each object's reach: Far is touched at 6
    // - 0.7 = 5.3, beyond its own 5 but within 10, and is still listed. The assertion also
    // protects the indexing below.
    ASSERT_EQ(scanner->Hits().size(), 2u);
    Collider* first = scanner->Hits()[0].collider.Get();
    Interactable* expected = first->Object().GetComponent<Interactable>();
    EXPECT_EQ(scanner->CurrentInteractable(), expected);
    (void)near;
    (void)far;
}

TEST_F(InteractionTest, OffsetIsInCameraSpace) {
    scanner->checkPositionOffSet = {0, 0, 1};
    cameraObject.SetPosition({1, 2, 3});
    cameraObject.SetEulerAngles({0, 90, 0});
    Frame();
    // A yaw of 90 degrees turns the camera's forward axis from +z to +x, so the offset (0, 0, 1)
    // becomes (1, 0, 0) and the origin (1 + 1, 2, 3). Applied in world space it would have given z
    // = 4 instead.
    EXPECT_NEAR(scanner->Origin().x, 2, 1e-5);
    EXPECT_NEAR(scanner->Origin().y, 2, 1e-5);
    EXPECT_NEAR(scanner->Origin().z, 3, 1e-5);
    EXPECT_NEAR(scanner->Direction().x, 1, 1e-5);
}

TEST_F(InteractionTest, UseFiresOnceWithTriggerOnce) {
    Interactable& lever = Thing("Lever", {0, 0, 3});
    lever.triggerOnce = true;
    int fired = 0;
    lever.onInteract.AddListener([&] { ++fired; });
    Frame();
    auto& input = Input::Of(world);
    for (int i = 0; i < 2; ++i) {
        input.PressButton("Use");
        Frame();
        // Released for a frame so that the next round is a new press and not a button still held
        // down.
        input.ReleaseButton("Use");
        Frame();
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr) << "no longer qualifies";
    EXPECT_FALSE(label.ActiveSelf());
    // Triggering once only switches the interactable off; restoring its status makes it fire
    // again, here without the scanner.
    lever.SetInteractionStatus(true);
    lever.Interact();
    EXPECT_EQ(fired, 2);
}

TEST_F(InteractionTest, ScannerSwitchedOffKeepsWhatIsCurrent) {
    Interactable& lever = Thing("Lever", {0, 0, 3});
    int fired = 0;
    lever.onInteract.AddListener([&] { ++fired; });
    Frame();
    scanner->canInteract = false;
    cameraObject.SetEulerAngles({0, 180, 0});
    Frame();
    // With canInteract off the sweep no longer updates the choice, so the lever stays current
    // although the camera has turned away, and "Use" still reaches it.
    EXPECT_EQ(scanner->CurrentInteractable(), &lever);
    EXPECT_TRUE(label.ActiveSelf());
    Input::Of(world).PressButton("Use");
    Frame();
    EXPECT_EQ(fired, 1);

    scanner->Interact();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(scanner->CurrentInteractable(), nullptr) << "the button path clears what is current";
    // Nothing is current any more, so this call has no target and the count stays at 2.
    scanner->Interact();
    EXPECT_EQ(fired, 2);
}

TEST_F(InteractionTest, InformationStaysForItsScaledTime) {
    SceneObject& sign = world.CreateObject("Sign");
    auto& info = sign.AddComponent<InfoInteraction>();
    info.SetInteractionInfoString("Find the key");
    info.ShowInteractionInfo();
    EXPECT_TRUE(panel.ActiveSelf());
    EXPECT_EQ(panel.GetComponent<ui::Text>()->GetText(), "Find the key");
    for (int i = 0; i < 20; ++i)
        Frame();  // 1/3 s
    world.Time().timeScale = 0;
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_TRUE(panel.ActiveSelf()) << "the countdown stands still at time scale 0";
    world.Time().timeScale = 1;
    // A third of a second had already passed, leaving about 10 frames. Still being visible after
    // 25 more shows that the countdown began again at 0.5 s.
    ui->ShowInteractableInfo("Again");  // restarts the countdown
    for (int i = 0; i < 25; ++i)
        Frame();
    EXPECT_TRUE(panel.ActiveSelf());
    // 25 + 6 = 31 frames is just over the 30 that half a second takes, so the panel must be gone
    // by now.
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_EQ(panel.GetComponent<ui::Text>()->GetText(), "");
    EXPECT_FALSE(ui->startTimer);
    EXPECT_EQ(ui->Timer(), 0);

    ui->onScreenTimer = 0;
    ui->ShowInteractableInfo("Blink");
    EXPECT_TRUE(panel.ActiveSelf());
    Frame();
    EXPECT_FALSE(panel.ActiveSelf()) << "a zero duration shows the text for one frame";
}

TEST_F(InteractionTest, CrosshairColours) {
    ui->ChangeCrosshair(true);
    EXPECT_EQ(ui->crosshair->color, (Color{1, 0, 0, 1}));
    EXPECT_TRUE(ui->IsCrosshairActive());
    ui->ChangeCrosshair(false);
    EXPECT_EQ(ui->crosshair->color, (Color{1, 1, 1, 1}));
}

}  // namespace
