// The player's hand: pick-up, equip, use, remove, drop; the slot row; the item gate.

#include <gtest/gtest.h>

#include "physics/physics.h"
#include "support/quiet_log.h"
#include "toolkit/interaction/interaction.h"
#include "toolkit/inventory/inventory.h"

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::InventorySystem;
using KRTOOLS::Gameplay::InteractionSystem::InteractionSystem;

namespace {

// Tests how an item travels between the world, the shared inventory record and the player's hand,
// and how a slot row and an item gate follow it. Picking up adds the item to the inventory and, if
// it can be held, equips it by creating a copy from its template under the hand. The selected item
// data and the visible held object are separate, so one can outlast the other. Using and dropping
// depend on flags refreshed by a tick, which is why tests call Frame() between equipping and those
// actions. Events are collected as short strings such as "equiped:Key", so that their order and
// their argument can be compared at once.
constexpr int kPlayerLayer = 9;

// Member order matters: player and hand are created from the world, and the templates, declared
// after it, are destroyed before it. All tests share one player with both systems on it and an
// inventory of four slots.
struct InventorySystemTest : ::testing::Test {
    test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    std::shared_ptr<Inventory> inventory = std::make_shared<Inventory>();
    SceneObject& player = world.CreateObject("Player");
    SceneObject& hand = world.CreateObject("Hand", &player);
    InventorySystem* system = nullptr;
    std::vector<std::string> events;
    std::vector<std::unique_ptr<Template>> templates;

    InventorySystemTest() {
        world.Time().fixedDeltaTime = 1.0f / 60;
        inventory->slotsCount = 4;
        player.SetLayer(kPlayerLayer);
        player.SetPosition({0, 1, 0});
        hand.SetLocalPosition({0.5f, 0, 0});
        player.AddComponent<InteractionSystem>();
        system = &player.AddComponent<InventorySystem>();
        system->inventory = inventory;
        system->itemHeldTransform = &hand;
        // Builds one listener per event, each writing its own label. The item may be null when the
        // hand has been emptied, and this is written as "none" instead of being dereferenced.
        auto record = [this](const char* what) {
            return [this, what](InventoryItemData* const& item) {
                events.push_back(std::string(what) + ":" + (item ? item->itemName : "none"));
            };
        };
        system->onItemEquiped.AddListener(record("equiped"));
        system->onItemUsed.AddListener(record("used"));
        system->onItemRemoved.AddListener(record("removed"));
        system->onItemDropped.AddListener(record("dropped"));
    }

    // Builds the item together with the object that represents it in the world: collider, body and
    // an InventoryItemWorld with the poses for holding and dropping. That object stays detached
    // and serves only as a template; InWorld() and equipping make copies of it.
    std::shared_ptr<InventoryItemData> Item(const std::string& name, InventoryItemType type) {
        auto item = std::make_shared<InventoryItemData>();
        item->itemName = name;
        item->inventoryItemType = type;
        auto root = world.CreateDetached(name + "World");
        root->AddComponent<BoxCollider>().size = {0.2f, 0.2f, 0.2f};
        root->AddComponent<Rigidbody>();
        auto& w = root->AddComponent<InventoryItemWorld>();
        w.inventoryItemData = item;
        w.pickedUpPosition = {0, 0.1f, 0.2f};
        w.pickedUpRotation = {0, 90, 0};
        w.pickedUpScale = {0.5f, 0.5f, 0.5f};
        w.dropPosition = {0, 0, 1};
        templates.push_back(std::make_unique<Template>(std::move(root), "items/" + name));
        // The deleter does nothing because `templates` owns the template. The template's object
        // refers to the item, so an owning pointer back from the item could tie the two together.
        // An item's template pointer must not be used after the fixture is gone.
        item->worldItemTemplate = std::shared_ptr<Template>(templates.back().get(), [](Template*) {});
        return item;
    }
    // Places a copy in the world as if it were lying there. The component is dereferenced
    // unchecked, which holds for items from Item() because their template root carries it.
    InventoryItemWorld& InWorld(const InventoryItemData& item, Vector3 at) {
        SceneObject* o = world.Instantiate(*item.worldItemTemplate, at, Quaternion::Identity());
        return *o->GetComponent<InventoryItemWorld>();
    }
    void Frame() { world.Tick(1.0f / 60); }
};

TEST_F(InventorySystemTest, PickUpAddsAndPutsTheItemInTheHand) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    InventoryItemWorld& lying = InWorld(*key, {3, 0, 0});
    // Taken before the pick-up, which marks the object for destruction. It can still be asked
    // until a frame runs, so the check below comes before any tick.
    SceneObject& lyingObject = lying.Object();
    lying.PickUp();
    EXPECT_TRUE(inventory->HasInventoryItemOfType(InventoryItemType::InventoryItem0));
    EXPECT_TRUE(lyingObject.IsDestroying());
    EXPECT_EQ(events, (std::vector<std::string>{"equiped:Key"}));
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Equipping Inventory Item: Key"));

    SceneObject* held = system->CurrentHeldObject();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), key.get());
    EXPECT_EQ(held->Parent(), &hand);
    // The pose comes from the item's picked-up fields and is relative to the hand, so the place
    // where the key was lying no longer matters.
    EXPECT_EQ(held->LocalPosition(), Vector3(0, 0.1f, 0.2f));
    EXPECT_NEAR(held->LocalEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(held->LocalScale(), Vector3(0.5f, 0.5f, 0.5f));
    // The held copy takes over the player's layer, 9, instead of keeping the one from its
    // template.
    EXPECT_EQ(held->Layer(), kPlayerLayer);
    EXPECT_TRUE(held->ActiveInHierarchy());
    // A kinematic body without gravity and a trigger collider keep the held copy from falling or
    // pushing against the player. Dropping has to undo all three settings.
    EXPECT_TRUE(held->GetComponent<Rigidbody>()->isKinematic);
    EXPECT_FALSE(held->GetComponent<Rigidbody>()->useGravity);
    EXPECT_TRUE(held->GetComponent<Collider>()->isTrigger);

    // In the hand it stays with the hand: no gravity, no falling.
    for (int i = 0; i < 30; ++i)
        Frame();
    // The hand is at (0.5, 1, 0), so the copy belongs at (0.5, 1.1, 0.2), and half a second of
    // physics must not have moved it.
    EXPECT_EQ(held->Position(), hand.TransformPoint({0, 0.1f, 0.2f}));
}

TEST_F(InventorySystemTest, PickUpThatIsRefusedOrCannotBeHeld) {
    auto coin = Item("Coin", InventoryItemType::InventoryItem3);
    coin->canBeHeld = false;
    InventoryItemWorld& lyingCoin = InWorld(*coin, {3, 0, 0});
    lyingCoin.PickUp();
    EXPECT_TRUE(inventory->HasInventoryItemOfType(InventoryItemType::InventoryItem3));
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), nullptr) << "only added";
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(log.sink.HasContaining(LogLevel::Info, "Equipping"));

    // A second coin of the carried type is refused and stays where it lies.
    InventoryItemWorld& secondCoin = InWorld(*coin, {4, 0, 0});
    secondCoin.PickUp();
    // The coin is not stackable and its type is already carried, so the add fails. A pick-up may
    // destroy the lying object only after a successful add, or the item would be lost.
    EXPECT_FALSE(secondCoin.Object().IsDestroying());
    EXPECT_EQ(inventory->items.size(), 1u);
}

TEST_F(InventorySystemTest, WithoutAnAuthoredHandTheActiveBodysHandHoldsTheItem) {
    // Bodies spawned at run time carry their own hands; the one of the inactive body is skipped.
    SceneObject& parked = world.CreateObject("ParkedBody");
    world.CreateObject("ParkedHand", &parked).AddComponent<InventoryItemHand>();
    parked.SetActive(false);
    SceneObject& body = world.CreateObject("Body");
    SceneObject& bodyHand = world.CreateObject("BodyHand", &body);
    bodyHand.AddComponent<InventoryItemHand>();
    // Clearing the fixture's hand forces the search for an InventoryItemHand. The parked one was
    // created first, so taking simply the first found would not be enough.
    system->itemHeldTransform.Reset();
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    inventory->AddItem(key.get(), 1);
    system->EquipInventoryItem(key.get());
    ASSERT_NE(system->CurrentHeldObject(), nullptr);
    EXPECT_EQ(system->CurrentHeldObject()->Parent(), &bodyHand);
    EXPECT_FALSE(log.sink.HasContaining(LogLevel::Warning, "there is no hand"));

    // With no hand anywhere the item is equipped but shows nowhere, and says so.
    world.Destroy(body);
    // The destroyed body and its hand are gone only after a tick; equipping earlier could still
    // find them.
    Frame();
    system->EquipInventoryItem(key.get());
    EXPECT_EQ(system->CurrentHeldObject(), nullptr);
    EXPECT_TRUE(
        log.sink.Has(LogLevel::Warning, "Inventory Item has no world template or there is no hand: Key"));
}

TEST_F(InventorySystemTest, EquippingAnotherClearsTheHandAndKeepsTheFirst) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    auto tool = Item("Tool", InventoryItemType::InventoryItem1);
    inventory->AddItem(key.get(), 1);
    inventory->AddItem(tool.get(), 1);
    system->EquipInventoryItem(key.get());
    SceneObject* keyObject = system->CurrentHeldObject();
    // A child the system did not create, to show that equipping empties the whole hand and not
    // just the object it remembers.
    SceneObject& stray = world.CreateObject("Stray", &hand);
    system->EquipInventoryItem(tool.get());
    EXPECT_TRUE(keyObject->IsDestroying());
    EXPECT_TRUE(stray.IsDestroying()) << "every child of the hand goes";
    // Destroyed children remain attached until the frame ends, so the child count is meaningful
    // only after this.
    Frame();
    ASSERT_EQ(hand.ChildCount(), 1u);
    EXPECT_EQ(&hand.Child(0), system->CurrentHeldObject());
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), tool.get());
    EXPECT_TRUE(inventory->HasInventoryItemOfType(InventoryItemType::InventoryItem0));

    system->RemoveAllHeldObjects();
    Frame();
    EXPECT_EQ(hand.ChildCount(), 0u);
    // Only the object is taken away here. The selection has to be cleared through removing, using
    // or dropping the item.
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), tool.get()) << "unequipped object, item still selected";
}

TEST_F(InventorySystemTest, UseWithRemoveOnUse) {
    auto potion = Item("Potion", InventoryItemType::InventoryItem2);
    potion->canBeUsed = true;
    inventory->AddItem(potion.get(), 1);
    system->EquipInventoryItem(potion.get());
    events.clear();
    // The potion was equipped after the last tick, so CanUse does not yet know about it and the
    // call does nothing.
    system->UseSelectedInventoryItem();
    EXPECT_TRUE(events.empty()) << "the flags are those of the last frame";
    Frame();
    EXPECT_TRUE(system->CanUse);
    system->UseSelectedInventoryItem();
    // Removal happens first and empties the selection, which is why the used event arrives second
    // and carries no item. A listener that needs the item has to take it from the removed event.
    EXPECT_EQ(events, (std::vector<std::string>{"removed:Potion", "used:none"}));
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Using Inventory Item:Potion"));
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Removing CurrentHeld Item: Potion"));
    EXPECT_TRUE(inventory->items.empty());
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), nullptr);
    Frame();
    EXPECT_FALSE(system->CanUse);
    EXPECT_EQ(hand.ChildCount(), 0u);
}

TEST_F(InventorySystemTest, DroppingAStackableLeavesItSelected) {
    auto stones = Item("Stones", InventoryItemType::InventoryItem4);
    stones->isStackable = true;
    inventory->AddItem(stones.get(), 1);
    // Raised after the add, because the first add stores a single unit.
    stones->amount = 3;
    system->EquipInventoryItem(stones.get());
    Frame();
    events.clear();
    system->DropSelectedInventoryItem();
    // 3 - 1 = 2 units remain, so the item stays in the inventory and selected, and the dropped
    // event still names it. The hand is empty all the same until the item is equipped again.
    EXPECT_EQ(stones->amount, 2);
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), stones.get());
    EXPECT_EQ(system->CurrentHeldObject(), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"dropped:Stones"}));
    Frame();
    EXPECT_EQ(hand.ChildCount(), 0u);
    // The held copy has been destroyed, so the one found is the dropped unit; the two left over
    // exist only as a number.
    EXPECT_EQ(world.FindObjectsByType<InventoryItemWorld>().size(), 1u) << "one copy in the world";
}

TEST_F(InventorySystemTest, DroppedItemLandsAtItsDropPointAndFalls) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    inventory->AddItem(key.get(), 1);
    system->EquipInventoryItem(key.get());
    Frame();
    events.clear();
    // One unit ahead of the hand, (0.5, 1, 1), computed before the drop so that it does not depend
    // on anything the drop changes.
    const Vector3 expected = hand.TransformPoint({0, 0, 1});
    system->DropSelectedInventoryItem();
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Dropping Item: Key"));
    // The last unit leaves with this drop and the selection is cleared before the event, hence
    // "none" where a remaining stack would be named.
    EXPECT_EQ(events, (std::vector<std::string>{"dropped:none"}));
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), nullptr);
    EXPECT_TRUE(inventory->items.empty());
    auto dropped = world.FindObjectsByType<InventoryItemWorld>();
    ASSERT_EQ(dropped.size(), 1u);
    SceneObject& copy = dropped[0]->Object();
    EXPECT_EQ(copy.Parent(), nullptr) << "it lies in the world";
    EXPECT_EQ(copy.Position(), expected);
    // The settings made for holding must be reversed on the copy, or it would hang in the air and
    // let other bodies through.
    EXPECT_FALSE(copy.GetComponent<Rigidbody>()->isKinematic);
    EXPECT_TRUE(copy.GetComponent<Rigidbody>()->useGravity);
    EXPECT_FALSE(copy.GetComponent<Collider>()->isTrigger);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_LT(copy.Position().y, expected.y - 0.1f) << "it falls";

    // And can be picked up again.
    dropped[0]->PickUp();
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), key.get());
    // The pick-up equips the key again, and the drop flag follows only with a tick; without it the
    // next drop would be ignored.
    Frame();
    system->DropSelectedInventoryItem();
    Frame();
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), nullptr);
}

TEST_F(InventorySystemTest, RemoveRefusedKeepsTheItemHeldWithoutObject) {
    auto idol = Item("Idol", InventoryItemType::InventoryItem3);
    idol->canBeDropped = false;
    inventory->AddItem(idol.get(), 1);
    system->EquipInventoryItem(idol.get());
    events.clear();
    system->RemoveSelectedInventoryItem();
    EXPECT_EQ(system->CurrentHeldObject(), nullptr);
    // The inventory refuses to give the item up, so the selection stays and no event is sent,
    // although the hand has already been emptied. Equipping again at the end of the test brings
    // the object back.
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), idol.get());
    EXPECT_TRUE(events.empty());
    // Brings the flags up to date, so that the drop below is refused because of the item and not
    // because of an old flag.
    Frame();
    system->DropSelectedInventoryItem();
    EXPECT_TRUE(events.empty()) << "not droppable";
    system->EquipInventoryItem(idol.get());
    EXPECT_NE(system->CurrentHeldObject(), nullptr);
}

// Adds a slot prototype and a row on top of the player fixture, whose constructor has already made
// the world and the inventory used here. The prototype stays inactive: it is only copied for the
// row's slots and is not itself shown.
struct SlotRowTest : InventorySystemTest {
    SceneObject& canvas = world.CreateObject("Slots");
    InventoryItemSlot* prototype = nullptr;
    InventoryUI* row = nullptr;

    SlotRowTest() {
        SceneObject& slot = world.CreateObject("Slot", &canvas);
        slot.SetActive(false);
        prototype = &slot.AddComponent<InventoryItemSlot>();
        prototype->icon = &world.CreateObject("Icon", &slot).AddComponent<ui::Image>();
        prototype->nameText = &world.CreateObject("Name", &slot).AddComponent<ui::Text>();
        prototype->amountText = &world.CreateObject("Amount", &slot).AddComponent<ui::Text>();
    }
    // Wires the row while it is inactive and then switches it on, so its slots are built from a
    // complete set-up. The row shows what the inventory holds at that moment, so tests fill the
    // inventory first if they want to see the initial contents.
    InventoryUI& MakeRow() {
        SceneObject& o = world.CreateObject("Row");
        o.SetActive(false);
        auto& ui = o.AddComponent<InventoryUI>();
        ui.inventory = inventory;
        ui.slotsContainer = &canvas;
        ui.inventoryItemSlotTemplate = prototype;
        o.SetActive(true);
        return ui;
    }
    // Packs a slot into "name|amount|icon|on" so that a whole row can be compared as strings; an
    // empty slot gives "|||off".
    static std::string Show(const InventoryItemSlot& s) {
        return s.nameText->GetText() + "|" + s.amountText->GetText() + "|" + s.icon->sprite + "|" +
               (s.icon->Enabled() ? "on" : "off");
    }
    std::vector<std::string> Row(const InventoryUI& ui) {
        std::vector<std::string> out;
        for (const auto& s : ui.Slots())
            out.push_back(Show(*s));
        return out;
    }
};

TEST_F(SlotRowTest, RowMirrorsTheInventory) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    key->icon = "items/key.png";
    auto stones = Item("Stones", InventoryItemType::InventoryItem4);
    stones->isStackable = true;
    stones->icon = "items/stones.png";
    inventory->AddItem(key.get(), 1);
    inventory->AddItem(stones.get(), 1);
    // Writing the amount directly sends no notification. The row shows 7 because it is created
    // afterwards.
    stones->amount = 7;
    InventoryUI& ui = MakeRow();
    ASSERT_EQ(ui.Slots().size(), 4u);
    // The key is not stackable and gets no amount text, and the row is filled up with empty slots
    // to the inventory's four.
    EXPECT_EQ(Row(ui), (std::vector<std::string>{"Key||items/key.png|on", "Stones|7|items/stones.png|on",
                                                 "|||off", "|||off"}));
    EXPECT_TRUE(log.sink.Has(LogLevel::Info, "Updating Inventory UI!"));
    EXPECT_EQ(ui.Slots()[0]->inventoryUI.Get(), &ui);

    // Removing the first item moves the stones from slot 1 to slot 0, so a slot shows a position
    // in the list and is not tied to one item.
    inventory->RemoveItem(key.get(), 1);
    EXPECT_EQ(Row(ui)[0], "Stones|7|items/stones.png|on") << "follows every change at once";
    EXPECT_EQ(Row(ui)[1], "|||off");

    // A click equips the slot's item; an empty slot does nothing.
    ui.Slots()[1]->OnInventoryItemSlotClicked();
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), nullptr);
    ui.Slots()[0]->OnInventoryItemSlotClicked();
    EXPECT_EQ(system->CurrentHeldInventoryItemData(), stones.get());
}

TEST_F(SlotRowTest, DestroyedRowNoLongerListens) {
    InventoryUI& ui = MakeRow();
    // Destroyed at once and not at the end of a frame, since no tick runs before the add below.
    // The row must have unsubscribed by then, because the inventory lives on without it.
    world.DestroyImmediate(ui.Object());
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    EXPECT_TRUE(inventory->AddItem(key.get(), 1));  // would reach a destroyed display otherwise
    EXPECT_EQ(inventory->onInventoryUpdated.Count(), 0u);
}

// The gate is given no player or inventory and finds the carried items by itself. It is opened
// through Interact() directly, so no scanner or button is involved.
TEST_F(InventorySystemTest, GateSucceedsOnlyWithTheItem) {
    SceneObject& gateObject = world.CreateObject("Gate");
    auto& gate = gateObject.AddComponent<InventoyInteraction>();
    gate.inventroyItemType = InventoryItemType::InventoryItem0;
    gate.removeInventroyItemOnUse = true;
    gate.onSuccess.AddListener([&] { events.push_back("success"); });
    gate.onFailed.AddListener([&] { events.push_back("failed"); });

    gate.Interact();
    EXPECT_TRUE(events.empty()) << "a gate that requires nothing does nothing";
    gate.requireInventoryItem = true;
    gate.Interact();
    // The inventory is still empty, so the requirement is not met.
    EXPECT_EQ(events, (std::vector<std::string>{"failed"}));

    auto key = Item("Key", InventoryItemType::InventoryItem0);
    inventory->AddItem(key.get(), 1);
    system->EquipInventoryItem(key.get());
    events.clear();
    gate.Interact();
    // Success is announced before the key is taken, so a success listener still finds it in the
    // inventory.
    EXPECT_EQ(events, (std::vector<std::string>{"success", "removed:Key"}));
    EXPECT_TRUE(inventory->items.empty());
    events.clear();
    gate.Interact();
    // The key was spent by the first use, so the same gate now refuses.
    EXPECT_EQ(events, (std::vector<std::string>{"failed"}));
}

}  // namespace
