// The slot inventory record: capacity, stacking, removal rules and the exact log lines.

#include <gtest/gtest.h>

#include "support/quiet_log.h"
#include "toolkit/inventory/inventory.h"

using namespace ironpaw;
using namespace KRTOOLS::Gameplay::InventorySystem;

namespace {

// Exercises the inventory record directly, without a world or a player: items are built here,
// passed to an Inventory as raw pointers and checked through amounts, return values, notifications
// and log lines. The caller's shared pointers keep the items alive for the length of a test. Items
// are told apart by their type, and stackable ones keep their count in the item record itself
// rather than in the inventory. The object name and itemName are set to different texts, so an
// expected log line shows which of the two is printed.
std::shared_ptr<InventoryItemData> Item(const std::string& name, InventoryItemType type,
                                        bool stackable = false) {
    auto item = std::make_shared<InventoryItemData>();
    item->SetName(name + "Data");
    item->itemName = name;
    item->inventoryItemType = type;
    item->isStackable = stackable;
    return item;
}

// Copies the messages in the order they were logged, so front() is the oldest and back() the
// newest. Callers use these without an emptiness check and must have caused at least one line
// first.
std::vector<std::string> Lines(const CapturingLogSink& sink) {
    std::vector<std::string> out;
    for (const auto& e : sink.Entries())
        out.push_back(e.message);
    return out;
}

// Three slots keep the full case short to reach. The listener counts notifications and checks that
// the sender is this very inventory; tests set the counter back to 0 when the set-up adds should
// not count.
struct InventoryTest : ::testing::Test {
    test::QuietLog log;
    Inventory inventory;
    int updates = 0;
    InventoryTest() {
        inventory.slotsCount = 3;
        inventory.onInventoryUpdated.AddListener([this](Inventory* const& i) {
            EXPECT_EQ(i, &inventory);
            ++updates;
        });
    }
};

TEST_F(InventoryTest, FullInventoryRefusesWithItsLogLine) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    auto tool = Item("Tool", InventoryItemType::InventoryItem1);
    auto gem = Item("Gem", InventoryItemType::InventoryItem2);
    auto coin = Item("Coin", InventoryItemType::InventoryItem3);
    for (auto* i : {key.get(), tool.get(), gem.get()})
        EXPECT_TRUE(inventory.AddItem(i, 1));
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(inventory.AddItem(coin.get(), 1));
    EXPECT_EQ(inventory.items.size(), 3u);
    EXPECT_EQ(updates, 4) << "a refusal still notifies";
    // This refusal prints the object name, "CoinData", and the type, whereas the line for a
    // successful add prints itemName.
    EXPECT_EQ(
        Lines(log.sink).back(),
        "Couldn't Add Inventory Item: CoinData (InventoryItem3). Maybe It's Already In Inventory or All "
        "Inventory Slots are Occupied!");
    EXPECT_EQ(log.sink.Entries().back().level, LogLevel::Info);

    // A stackable item of a type not yet carried needs a free slot too. Its refusal has a
    // different text, but it notifies just the same and takes the count from 4 to 5.
    auto stack = Item("Arrows", InventoryItemType::InventoryItem4, true);
    EXPECT_FALSE(inventory.AddItem(stack.get(), 1));
    EXPECT_EQ(Lines(log.sink).back(), "All Inventory Item Slots are Occupied!");
    EXPECT_EQ(updates, 5);
}

TEST_F(InventoryTest, NonStackableTypeOnlyOnce) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    auto otherKey = Item("Old Key", InventoryItemType::InventoryItem0);
    EXPECT_TRUE(inventory.AddItem(key.get(), 1));
    EXPECT_FALSE(inventory.AddItem(key.get(), 1));
    EXPECT_FALSE(inventory.AddItem(otherKey.get(), 1)) << "the type is the identity, not the record";
    EXPECT_EQ(inventory.items.size(), 1u);
    EXPECT_EQ(Lines(log.sink).front(), "Adding Inventory Item: Key");
}

TEST_F(InventoryTest, StackingStartsAtOneAndStopsAtTheLimit) {
    auto arrows = Item("Arrows", InventoryItemType::InventoryItem2, true);
    // A leftover amount that the first add must overwrite: neither the 40 nor the requested 5
    // survives.
    arrows->amount = 40;
    EXPECT_TRUE(inventory.AddItem(arrows.get(), 5));
    EXPECT_EQ(arrows->amount, 1) << "a first add stores one unit, whatever was asked";
    EXPECT_TRUE(inventory.AddItem(arrows.get(), 5));
    EXPECT_EQ(arrows->amount, 6);
    EXPECT_TRUE(inventory.AddItem(arrows.get(), 500));
    // 6 + 500 would be 506; the default limit cuts it to 99 and the call still reports success.
    EXPECT_EQ(arrows->amount, 99);
    EXPECT_EQ(inventory.items.size(), 1u);

    // Another record of the carried type adds to the passed record and leaves the list alone.
    auto moreArrows = Item("More arrows", InventoryItemType::InventoryItem2, true);
    moreArrows->amount = 2;
    EXPECT_TRUE(inventory.AddItem(moreArrows.get(), 3));
    // 2 + 3 = 5 lands on the record that was passed in, because the count lives there. The listed
    // record keeps its 99, so the two are not merged.
    EXPECT_EQ(moreArrows->amount, 5);
    EXPECT_EQ(arrows->amount, 99);
    EXPECT_EQ(inventory.items.size(), 1u);
}

TEST_F(InventoryTest, ConstantAmountNeverChanges) {
    auto gold = Item("Gold", InventoryItemType::InventoryItem1, true);
    gold->useConstantAmount = true;
    gold->amount = 150;
    EXPECT_TRUE(inventory.AddItem(gold.get(), 4));
    EXPECT_EQ(gold->amount, 99) << "only the clamp applies";
    EXPECT_TRUE(inventory.AddItem(gold.get(), 4));
    // False because units remain and the entry therefore stays, as with any stack that is not used
    // up.
    EXPECT_FALSE(inventory.RemoveItem(gold.get(), 4));
    EXPECT_EQ(gold->amount, 99);
    gold->SetAmount(3);
    gold->SubtractAmount(200);
    // Neither the 3 nor the subtraction of 200 has an effect: with a constant amount these
    // operations leave the value alone apart from clamping it.
    EXPECT_EQ(gold->amount, 99);
}

TEST_F(InventoryTest, AmountOperationsClamp) {
    auto item = Item("Stones", InventoryItemType::InventoryItem0, true);
    // A limit of 10 set on the item itself replaces the default. The calls below run past both
    // ends: 25 stops at 10, 10 - 30 and -4 stop at 0, and 7 is stored as it is.
    item->maxAmount = 10;
    item->AddAmount(25);
    EXPECT_EQ(item->amount, 10);
    item->SubtractAmount(30);
    EXPECT_EQ(item->amount, 0);
    item->SetAmount(-4);
    EXPECT_EQ(item->amount, 0);
    item->SetAmount(7);
    EXPECT_EQ(item->amount, 7);
}

TEST_F(InventoryTest, RemovalRules) {
    auto arrows = Item("Arrows", InventoryItemType::InventoryItem2, true);
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    auto idol = Item("Idol", InventoryItemType::InventoryItem3);
    idol->canBeDropped = false;
    ASSERT_TRUE(inventory.AddItem(arrows.get(), 1));
    // Set directly after the add, since a first add would have put any earlier value back to 1.
    arrows->amount = 3;
    ASSERT_TRUE(inventory.AddItem(key.get(), 1));
    ASSERT_TRUE(inventory.AddItem(idol.get(), 1));
    updates = 0;

    // The return value tells whether the entry left the inventory, not whether units were taken.
    // The amounts run 3, 2, 1, 0, and only the last step returns true.
    EXPECT_FALSE(inventory.RemoveItem(arrows.get(), 1)) << "units left: the entry stays";
    EXPECT_EQ(arrows->amount, 2);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(inventory.RemoveItem(arrows.get(), 1));
    EXPECT_TRUE(inventory.RemoveItem(arrows.get(), 1));
    EXPECT_FALSE(inventory.HasInventoryItemOfType(InventoryItemType::InventoryItem2));

    EXPECT_FALSE(inventory.RemoveItem(idol.get(), 1)) << "a non-droppable item never leaves";
    // The three arrow removals make up the 3; the refused idol adds nothing, unlike a refused add,
    // which does notify.
    EXPECT_EQ(updates, 3) << "a refused non-stackable removal does not notify";
    EXPECT_TRUE(inventory.RemoveItem(key.get(), 5)) << "more than held still takes the one entry";
    EXPECT_FALSE(inventory.RemoveItem(key.get(), 1)) << "absent";
    EXPECT_EQ(Lines(log.sink).back(), "Removing Inventory Item: Key");
    EXPECT_EQ(inventory.items.size(), 1u);

    auto stones = Item("Stones", InventoryItemType::InventoryItem4, true);
    stones->amount = 2;
    ASSERT_TRUE(inventory.AddItem(stones.get(), 1));
    // The first add stored one unit, so removing 10 starts from 1, is held at 0 and takes the
    // entry out.
    EXPECT_TRUE(inventory.RemoveItem(stones.get(), 10)) << "more than held stops at 0 and removes";
    EXPECT_EQ(stones->amount, 0);
}

TEST_F(InventoryTest, RemoveAllAndEmptyQueries) {
    EXPECT_FALSE(inventory.HasInventoryItemOfType(InventoryItemType::InventoryItem0));
    auto a = Item("A", InventoryItemType::InventoryItem0);
    auto b = Item("B", InventoryItemType::InventoryItem1);
    inventory.AddItem(a.get(), 1);
    inventory.AddItem(b.get(), 1);
    updates = 0;
    inventory.RemoveAllItems();
    EXPECT_TRUE(inventory.items.empty());
    // Clearing everything is silent, in contrast to single adds and removals, so a listener is not
    // told that the list is now empty.
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(Lines(log.sink).back(), "Removing All Inventory Items!");
}

TEST_F(InventoryTest, ListenerSeesTheNewContents) {
    auto key = Item("Key", InventoryItemType::InventoryItem0);
    size_t seen = 0;
    // The size is read inside the callback: seeing 1 there proves that the item is in the list
    // before listeners are called.
    inventory.onInventoryUpdated.AddListener([&](Inventory* const& i) { seen = i->items.size(); });
    inventory.AddItem(key.get(), 1);
    EXPECT_EQ(seen, 1u);
}

}  // namespace
