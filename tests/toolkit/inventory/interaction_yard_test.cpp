// The interaction yard on the real assets, step by step: look at the key, pick it up, equip it,
// walk to the gate, open it with the key, walk through, drop the key. After each step the slot
// row and the inventory are checked.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/input.h"
#include "navigation/components.h"
#include "physics/physics.h"
#include "runtime/runtime.h"
#include "support/scene_fixture.h"
#include "toolkit/events/events.h"
#include "toolkit/interaction/interaction.h"
#include "toolkit/inventory/inventory.h"
#include "ui/controls.h"

namespace {

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::InventorySystem;
using namespace KRTOOLS::Gameplay::InteractionSystem;

class InteractionYardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("YARD_TRACE") != nullptr);
        Random::InitState(7);
        ASSERT_TRUE(test::LoadRealScene(world, "scenes/interaction_yard.scene", "InteractionYard"));
        scanner = world.FindFirstObjectByType<InteractionSystem>();
        hand = world.FindFirstObjectByType<InventorySystem>();
        row = world.FindFirstObjectByType<InventoryUI>();
        ASSERT_TRUE(scanner && hand && row);
        robot = &scanner->Object();
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Tick(1.0f / 60);
    }
    void Tap(const char* button) {
        Input::Of(world).PressButton(button);
        Frames(1);
        Input::Of(world).ReleaseButton(button);
        Frames(1);
    }
    /// Walks forward until the body's z passes `z` (or the time runs out), then stands.
    void WalkTo(float z) {
        Input::Of(world).SetAxis("Vertical", 1);
        for (int i = 0; i < 60 * 10 && robot->Position().z < z; ++i)
            Frames(1);
        Input::Of(world).SetAxis("Vertical", 0);
        Frames(40);
    }
    std::string Current() const {
        Interactable* i = scanner->CurrentInteractable();
        return i ? i->InteractableName() : "";
    }
    /// The slot row as "name/amount" per slot ("" for an empty slot).
    std::vector<std::string> Row() const {
        std::vector<std::string> out;
        for (const auto& slot : row->Slots()) {
            std::string shown = slot->nameText->GetText();
            if (!slot->amountText->GetText().empty()) shown += "/" + slot->amountText->GetText();
            out.push_back(shown);
        }
        return out;
    }
    std::vector<std::string> Carried() const {
        std::vector<std::string> out;
        for (const auto& item : hand->inventory->items)
            out.push_back(item->itemName);
        return out;
    }
    std::string Held() const {
        InventoryItemData* d = hand->CurrentHeldInventoryItemData();
        return d ? d->itemName : "";
    }
    NavMeshPathStatus PathBeyondTheWall() {
        NavMeshPath path;
        world.GetSystem<NavMeshSystem>().CalculatePath({0, 0, 1}, {0, 0, 10}, NavMeshAreas::AllAreas, path);
        return path.status;
    }
    SceneObject& Find(const char* name) {
        SceneObject* o = world.FindObject(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }

    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    InteractionSystem* scanner = nullptr;
    InventorySystem* hand = nullptr;
    InventoryUI* row = nullptr;
    SceneObject* robot = nullptr;
};

TEST_F(InteractionYardTest, KeyOpensTheGateAndIsDroppedBeyondIt) {
    const std::vector<std::string> empty{"", "", "", ""};
    InteractionUI* screen = world.FindFirstObjectByType<InteractionUI>();
    ASSERT_NE(screen, nullptr);
    SceneObject& nameLabel = screen->interactableIndicator->Object();
    SceneObject& useButton = *screen->interactButton;
    DoorInteraction* gate = Find("Gate").GetComponent<DoorInteraction>();

    // Looking at the key.
    Frames(30);
    if (std::getenv("YARD_TRACE")) {
        std::printf("origin (%.2f %.2f %.2f) dir (%.2f %.2f %.2f) hits %zu\n", scanner->Origin().x,
                    scanner->Origin().y, scanner->Origin().z, scanner->Direction().x, scanner->Direction().y,
                    scanner->Direction().z, scanner->Hits().size());
        for (const auto& h : scanner->Hits())
            std::printf("  %s %.2f\n", h.Object() ? h.Object()->Name().c_str() : "?", h.distance);
    }
    EXPECT_EQ(Current(), "Key");
    EXPECT_TRUE(nameLabel.ActiveSelf());
    EXPECT_EQ(nameLabel.GetComponent<ui::Text>()->GetText(), "Key");
    EXPECT_TRUE(useButton.ActiveSelf());
    EXPECT_EQ(Row(), empty);
    EXPECT_TRUE(Carried().empty());

    // Picking it up: into the slot row and the right hand.
    SceneObject* lyingKey = world.FindObject("Key");
    Tap("Use");
    EXPECT_EQ(world.FindObject("Key") == lyingKey, false) << "the lying key is gone";
    EXPECT_EQ(Carried(), std::vector<std::string>{"Key"});
    EXPECT_EQ((Row()), (std::vector<std::string>{"Key", "", "", ""}));
    EXPECT_EQ(row->Slots()[0]->icon->sprite, "items/icons/key.png");
    EXPECT_EQ(Held(), "Key");
    ASSERT_NE(hand->CurrentHeldObject(), nullptr);
    EXPECT_EQ(hand->CurrentHeldObject()->Parent(), &Find("ItemHold"));

    // Unequipped, the hand is empty but the key stays carried; its slot puts it back in the hand,
    // an empty slot does nothing.
    hand->RemoveCurrentHeldObject();
    Frames(1);
    EXPECT_EQ(Find("ItemHold").ChildCount(), 0u);
    EXPECT_EQ((Row()), (std::vector<std::string>{"Key", "", "", ""}));
    row->Slots()[1]->Object().GetComponent<ui::Button>()->Press();
    Frames(1);
    EXPECT_EQ(Find("ItemHold").ChildCount(), 0u);
    row->Slots()[0]->Object().GetComponent<ui::Button>()->Press();
    Frames(1);
    EXPECT_EQ(Held(), "Key");
    ASSERT_EQ(Find("ItemHold").ChildCount(), 1u);
    EXPECT_EQ(&Find("ItemHold").Child(0), hand->CurrentHeldObject());
    EXPECT_EQ(Carried(), std::vector<std::string>{"Key"});

    // While the gate is shut the navigation mesh has no way beyond the wall.
    EXPECT_EQ(PathBeyondTheWall(), NavMeshPathStatus::Partial);

    // Walking up to the gate and opening it with the key.
    WalkTo(4.0f);
    EXPECT_EQ(Current(), "Locked Gate") << "at z " << robot->Position().z;
    EXPECT_FALSE(gate->IsOpened());
    Tap("Use");
    EXPECT_TRUE(gate->IsMoving());
    Frames(200);
    EXPECT_TRUE(gate->IsOpened());
    EXPECT_EQ(Carried(), std::vector<std::string>{"Key"}) << "the gate lets the key be";
    Frames(2);
    EXPECT_EQ(PathBeyondTheWall(), NavMeshPathStatus::Complete);
    EXPECT_EQ((Row()), (std::vector<std::string>{"Key", "", "", ""}));

    // Through the opening.
    WalkTo(9.0f);
    EXPECT_GT(robot->Position().z, 8.5f) << "past the wall";
    EXPECT_NEAR(robot->Position().x, 0, 0.6f);
    EXPECT_EQ(Held(), "Key");

    // Dropping the key: it falls to the ground in front of the robot and leaves the row.
    Find("DropButton").GetComponent<ui::Button>()->Press();
    EXPECT_EQ(Held(), "");
    EXPECT_TRUE(Carried().empty());
    EXPECT_EQ(Row(), empty);
    Frames(90);
    EXPECT_EQ(Find("ItemHold").ChildCount(), 0u);
    std::vector<InventoryItemWorld*> lying = world.FindObjectsByType<InventoryItemWorld>();
    InventoryItemWorld* dropped = nullptr;
    for (InventoryItemWorld* w : lying)
        if (w->inventoryItemData && w->inventoryItemData->itemName == "Key") dropped = w;
    ASSERT_NE(dropped, nullptr);
    const Vector3 at = dropped->Object().Position();
    EXPECT_LT(at.y, 0.3f) << "it lies on the ground";
    EXPECT_GT(at.z, 7.5f) << "beyond the wall";
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

TEST_F(InteractionYardTest, TheLeverLowersAndRaisesTheBarrierInTurn) {
    SceneObject& barrier = Find("Barrier");
    // The robot turns to the lever on its left.
    const Vector3 to = Find("Lever").Position() - robot->Position();
    robot->SetRotation(Quaternion::LookRotation({to.x, 0, to.z}));
    Frames(30);
    ASSERT_EQ(Current(), "Lever");
    EXPECT_GT(barrier.LocalPosition().y, 0.5f);
    const float heights[2] = {-0.65f, 0.6f};  // lowered, then raised again
    for (int use = 0; use < 2; ++use) {
        Tap("Use");
        DoorInteraction* door = barrier.GetComponent<DoorInteraction>();
        for (int i = 0; i < 600 && door->IsMoving(); ++i)
            Frames(1);
        EXPECT_FALSE(door->IsMoving());
        EXPECT_NEAR(barrier.LocalPosition().y, heights[use], 0.02f) << "use " << use;
        EXPECT_EQ(Find("Lever").GetComponent<KRTOOLS::Gameplay::EventSystem::ToggleEvent>()->isOn, use == 0);
    }
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

}  // namespace
