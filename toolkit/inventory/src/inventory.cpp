/*
 * Implements the item record's amount rules and the inventory's list of carried items. Adding and
 * removing first test presence by item type, then change either the record's amount or the list,
 * and report the outcome as a bool. A stackable item takes one list entry however many units it
 * has, since the count lives in the shared record. Listeners are told through RaiseUpdated, on
 * some refusals as well as on changes.
 */
#include <algorithm>

#include "toolkit/inventory/inventory.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::InventorySystem {

// The clamp runs even for a constant amount, so an out-of-range value is still corrected. With
// maxAmount 99, adding 10 to 95 gives 99.
void InventoryItemData::AddAmount(int value) {
    if (!useConstantAmount) amount += value;
    ClampAmount();
}

void InventoryItemData::SubtractAmount(int value) {
    // Taking more than is left ends at 0: 2 minus 3 gives -1, which the clamp raises.
    if (!useConstantAmount) amount -= value;
    ClampAmount();
}

void InventoryItemData::SetAmount(int value) {
    if (!useConstantAmount) amount = value;
    ClampAmount();
}

void InventoryItemData::ClampAmount() {
    // A negative maximum leaves nothing sensible to clamp to; it gives 0 like a negative amount.
    if (amount > maxAmount) amount = maxAmount;
    // Must follow the upper limit: with maxAmount -1, an amount of 5 first becomes -1 and then 0.
    if (amount < 0) amount = 0;
}

std::string InventoryItemData::ToString() const {
    // Falls back to itemName when the record has no name of its own; an item called Key of type 2
    // reads "Key (InventoryItem2)".
    const std::string& label = Name().empty() ? itemName : Name();
    return label + " (InventoryItem" + std::to_string(static_cast<int>(inventoryItemType)) + ")";
}

// Since refused operations can raise this too, a listener should read the contents again rather
// than assume that something changed.
void Inventory::RaiseUpdated() {
    onInventoryUpdated.Invoke(this);
}

// The item must not be null. Capacity matters only for a new entry, so a stack already carried can
// grow while the list is full.
bool Inventory::AddItem(InventoryItemData* inventoryItem, int amount) {
    Log::Info("Adding Inventory Item: " + inventoryItem->itemName);
    const bool present = IsItemAlreadyInInventory(inventoryItem);
    const bool full = static_cast<int>(items.size()) >= slotsCount;
    // Gives an empty pointer for a record that no shared_ptr owns, where shared_from_this would
    // throw; the branches that store the record turn that into a false result.
    std::shared_ptr<InventoryItemData> owned = inventoryItem->weak_from_this().lock();
    if (!inventoryItem->isStackable) {
        if (present || full) {
            RaiseUpdated();
            Log::Info("Couldn't Add Inventory Item: " + inventoryItem->ToString() +
                      ". Maybe It's Already In Inventory or All Inventory Slots are Occupied!");
            return false;
        }
        if (!owned) {
            Log::Error("Couldn't Add Inventory Item: " + inventoryItem->ToString() +
                       " is not a shared record");
            return false;
        }
        items.push_back(std::move(owned));
    } else if (present) {
        inventoryItem->AddAmount(amount);
    } else if (full) {
        RaiseUpdated();
        Log::Info("All Inventory Item Slots are Occupied!");
        return false;
    } else {
        if (!owned) {
            Log::Error("Couldn't Add Inventory Item: " + inventoryItem->ToString() +
                       " is not a shared record");
            return false;
        }
        // A first unit, whatever the amount asked for.
        inventoryItem->SetAmount(1);
        items.push_back(std::move(owned));
    }
    RaiseUpdated();
    return true;
}

// For a droppable stack of 3, removing 1 leaves 2 and returns false; removing 3 reaches 0, erases
// the entry and returns true.
bool Inventory::RemoveItem(InventoryItemData* inventoryItem, int amount) {
    Log::Info("Removing Inventory Item: " + inventoryItem->itemName);
    const bool present = IsItemAlreadyInInventory(inventoryItem);
    auto erase = [&] {
        // Matches the record itself, not its type as the presence test does.
        std::erase_if(items,
                      [&](const std::shared_ptr<InventoryItemData>& e) { return e.get() == inventoryItem; });
    };
    if (inventoryItem->isStackable) {
        if (present) inventoryItem->SubtractAmount(amount);
        // An item that may not be dropped keeps its entry even at 0 units.
        if (inventoryItem->amount > 0 || !inventoryItem->canBeDropped) {
            RaiseUpdated();
            return false;
        }
        erase();
        RaiseUpdated();
        return true;
    }
    // Unlike the stackable case, this refusal raises no update, as nothing has changed.
    if (!present || !inventoryItem->canBeDropped) return false;
    erase();
    RaiseUpdated();
    return true;
}

bool Inventory::IsItemAlreadyInInventory(const InventoryItemData* itemToCheck) const {
    return HasInventoryItemOfType(itemToCheck->inventoryItemType);
}

bool Inventory::HasInventoryItemOfType(InventoryItemType type) const {
    // Empty entries in the list are skipped rather than dereferenced.
    return std::any_of(items.begin(), items.end(),
                       [type](const auto& e) { return e && e->inventoryItemType == type; });
}

void Inventory::RemoveAllItems() {
    Log::Info("Removing All Inventory Items!");
    // The records keep their amounts; a stackable item added again is set back to 1 unless its
    // amount is constant.
    items.clear();
}

IRONPAW_REFLECT_ENUM(InventoryItemType, "KRTOOLS.Gameplay.InventorySystem.InventoryItemType",
                     {{"InventoryItem0", InventoryItemType::InventoryItem0},
                      {"InventoryItem1", InventoryItemType::InventoryItem1},
                      {"InventoryItem2", InventoryItemType::InventoryItem2},
                      {"InventoryItem3", InventoryItemType::InventoryItem3},
                      {"InventoryItem4", InventoryItemType::InventoryItem4}});

IRONPAW_REFLECT(InventoryItemData, "KRTOOLS.Gameplay.InventorySystem.InventoryItemData")
    .Field("itemName", &InventoryItemData::itemName)
    .Field("icon", &InventoryItemData::icon)
    .Field("inventoryItemType", &InventoryItemData::inventoryItemType)
    .Field("isStackable", &InventoryItemData::isStackable)
    .Field("canBeUsed", &InventoryItemData::canBeUsed)
    .Field("canBeHeld", &InventoryItemData::canBeHeld)
    .Field("canBeDropped", &InventoryItemData::canBeDropped)
    .Field("useConstantAmount", &InventoryItemData::useConstantAmount)
    .Field("removeOnUse", &InventoryItemData::removeOnUse)
    .Field("amount", &InventoryItemData::amount)
    .Field("maxAmount", &InventoryItemData::maxAmount)
    .Field("worldItemTemplate", &InventoryItemData::worldItemTemplate)
    .Op("AddAmount", &InventoryItemData::AddAmount)
    .Op("SubtractAmount", &InventoryItemData::SubtractAmount)
    .Op("SetAmount", &InventoryItemData::SetAmount)
    .Op("ClampAmount", &InventoryItemData::ClampAmount);

// Of the operations only RemoveAllItems is registered; adding and removing are left to C++
// callers, which get the bool result.
IRONPAW_REFLECT(Inventory, "KRTOOLS.Gameplay.InventorySystem.Inventory")
    .Field("slotsCount", &Inventory::slotsCount)
    .Field("items", &Inventory::items)
    .Op("RemoveAllItems", &Inventory::RemoveAllItems);

}  // namespace KRTOOLS::Gameplay::InventorySystem
