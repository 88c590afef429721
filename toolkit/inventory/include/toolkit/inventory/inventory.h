#pragma once
// The slot inventory and the player's side of it.
//
// - `InventoryItemData` is one kind of item (a shared record): its rules, its icon, its world
//   template and, for stackable items, the current amount.
// - `Inventory` is the shared record of the carried items: an ordered list limited to
//   `slotsCount` entries. Every operation writes one information line to the log; failures are a
//   false result, never an exception.
// - `InventorySystem` sits beside the player's `InteractionSystem`: it picks up, holds one item in
//   the hand, uses, removes and drops it.
// - `InventoryItemWorld` is on every world object that stands for an item.
// - `InventoryUI` / `InventoryItemSlot` are the slot row that mirrors the inventory's list.
// - `InventoyInteraction` is a gate: it succeeds only while an item of a given type is carried.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "ui/elements.h"

namespace KRTOOLS::Gameplay::InventorySystem {

/// The identity of an item for every presence test: two records of one type are the same item.
enum class InventoryItemType : int32_t {
    InventoryItem0 = 0,
    InventoryItem1 = 1,
    InventoryItem2 = 2,
    InventoryItem3 = 3,
    InventoryItem4 = 4,
};

/// One kind of item. Shared for the whole run; `amount` changes at run time and is not stored.
/// Must be owned by a `std::shared_ptr` (the asset database and `std::make_shared` do) to enter
/// an inventory.
class InventoryItemData : public ironpaw::AssetRecord,
                          public std::enable_shared_from_this<InventoryItemData> {
public:
    std::string itemName;
    /// Picture path under the asset root, shown in the slot row.
    std::string icon;
    InventoryItemType inventoryItemType = InventoryItemType::InventoryItem0;
    /// Several units share one list entry and `amount`.
    bool isStackable = false;
    bool canBeUsed = false;
    bool canBeHeld = true;
    /// Also needed for the item to leave the list through `Inventory::RemoveItem`.
    bool canBeDropped = true;
    /// Add, subtract and set leave `amount` unchanged (only the clamp applies).
    bool useConstantAmount = false;
    /// Using the held item removes one unit.
    bool removeOnUse = true;
    int32_t amount = 0;
    int32_t maxAmount = 99;
    /// Instantiated in the hand when equipped and in the world when dropped.
    std::shared_ptr<ironpaw::Template> worldItemTemplate;

    const std::string& ItemName() const { return itemName; }
    const std::string& Icon() const { return icon; }
    InventoryItemType GetInventoryItemType() const { return inventoryItemType; }
    bool IsStackable() const { return isStackable; }
    bool CanBeUsed() const { return canBeUsed; }
    bool CanBeHeld() const { return canBeHeld; }
    bool CanBeDropped() const { return canBeDropped; }
    bool UseConstanctAmount() const { return useConstantAmount; }
    bool RemoveOnUse() const { return removeOnUse; }
    int32_t Amount() const { return amount; }
    int32_t MaxAmount() const { return maxAmount; }
    const std::shared_ptr<ironpaw::Template>& WorldItemTemplate() const { return worldItemTemplate; }

    void AddAmount(int value);
    void SubtractAmount(int value);
    void SetAmount(int value);
    /// `amount` into 0 ... `maxAmount`.
    void ClampAmount();
    /// How the record reads in log lines: its name and type.
    std::string ToString() const;
};

/// Raised with the item an operation concerned (or none).
using InventoryItemEvent = ironpaw::EventList<InventoryItemData*>;

/// The carried items, shared by every scene that references the record; not saved.
class Inventory : public ironpaw::AssetRecord {
public:
    /// Capacity in list entries, and the number of slots the display builds.
    int32_t slotsCount = 0;
    /// Contents in insertion order.
    std::vector<std::shared_ptr<InventoryItemData>> items;
    /// Raised after the contents or an amount may have changed (code listeners only).
    ironpaw::EventList<Inventory*> onInventoryUpdated;

    virtual ~Inventory() = default;
    /// Adds a unit (stackable: one entry, counted in `amount`). False when the list is full or a
    /// non-stackable item of the type is already carried.
    virtual bool AddItem(InventoryItemData* inventoryItem, int amount);
    /// True only when the entry left the list; a stackable removal that leaves units is false.
    virtual bool RemoveItem(InventoryItemData* inventoryItem, int amount);
    /// By type, not by record.
    virtual bool IsItemAlreadyInInventory(const InventoryItemData* itemToCheck) const;
    virtual bool HasInventoryItemOfType(InventoryItemType type) const;
    /// Empties the list without raising `onInventoryUpdated`.
    virtual void RemoveAllItems();

private:
    void RaiseUpdated();
};

class InventoryItemSlot;
class InventoryUI;

/// Marks the bone of a body that holds the equipped item. The bodies a level spawns at run time
/// cannot be named in the level's file, so each carries its own hand, and an `InventorySystem`
/// without an authored hand uses the hand of the active body.
class InventoryItemHand : public ironpaw::Component {};

/// The player's hand and the operations on the held item. One per scene, on the object of the
/// player's `InteractionSystem`.
class InventorySystem : public ironpaw::Component {
public:
    std::shared_ptr<Inventory> inventory;
    /// The hand: parent of the held object and origin of drops. When empty, the first active
    /// `InventoryItemHand` in the world.
    ironpaw::Ref<ironpaw::SceneObject> itemHeldTransform;
    InventoryItemEvent onItemEquiped;
    InventoryItemEvent onItemDropped;
    InventoryItemEvent onItemUsed;
    InventoryItemEvent onItemRemoved;

    /// Recomputed every frame from the held item.
    bool CanUse = false;
    bool CanEquip = false;
    bool CanDrop = false;

    InventoryItemData* CurrentHeldInventoryItemData() const { return currentHeldInventoryItemData.get(); }
    ironpaw::SceneObject* CurrentHeldObject() const { return currentHeldObject.Get(); }

    bool AddItem(InventoryItemData* data, int amount);
    bool HasInventoryItemOfType(InventoryItemType type) const;
    /// Puts the item in the hand (does not check that it is carried).
    void EquipInventoryItem(InventoryItemData* data);
    void UseSelectedInventoryItem();
    void RemoveSelectedInventoryItem();
    void DropSelectedInventoryItem();
    /// Destroys the held object and every other child of the hand.
    void RemoveAllHeldObjects();
    void RemoveCurrentHeldObject();

    void OnUpdate() override;

protected:
    std::shared_ptr<InventoryItemData> currentHeldInventoryItemData;
    ironpaw::Ref<ironpaw::SceneObject> currentHeldObject;

private:
    ironpaw::SceneObject* Hand() const;
    ironpaw::SceneObject* InstantiateInHand(const InventoryItemData& data);
};

/// On every world object that stands for an item: how it sits in the hand, where a drop lands,
/// and the pick-up.
class InventoryItemWorld : public ironpaw::Component {
public:
    std::shared_ptr<InventoryItemData> inventoryItemData;
    /// Local pose in the hand; a zero scale keeps the template's scale.
    ironpaw::Vector3 pickedUpPosition;
    ironpaw::Vector3 pickedUpScale;
    /// Euler degrees.
    ironpaw::Vector3 pickedUpRotation;
    /// Where a dropped copy is placed, relative to the hand.
    ironpaw::Vector3 dropPosition;

    const ironpaw::Vector3& PickedUpPosition() const { return pickedUpPosition; }
    const ironpaw::Vector3& PickedUpScale() const { return pickedUpScale; }
    const ironpaw::Vector3& PickedUpRotation() const { return pickedUpRotation; }
    const ironpaw::Vector3& DropPostion() const { return dropPosition; }

    /// Adds one unit to the scene's inventory; on success equips it and destroys this object.
    virtual void PickUp();
};

/// The slot row: one widget per inventory slot, slot i showing list entry i.
class InventoryUI : public ironpaw::Component {
public:
    std::shared_ptr<Inventory> inventory;
    ironpaw::Ref<ironpaw::SceneObject> slotsContainer;
    /// One slot widget; its object is copied per slot.
    ironpaw::Ref<InventoryItemSlot> inventoryItemSlotTemplate;

    const std::vector<ironpaw::Ref<InventoryItemSlot>>& Slots() const { return inventoryItemSlots; }

    void OnCreate() override;
    void OnDestroy() override;
    virtual void UpdateInventoryUI(Inventory* inventory);

protected:
    std::vector<ironpaw::Ref<InventoryItemSlot>> inventoryItemSlots;

private:
    // The record outlives the scene: the subscription ends with this display.
    std::weak_ptr<Inventory> subscribed_;
    int listenerId_ = 0;
};

/// One slot of the row.
class InventoryItemSlot : public ironpaw::Component {
public:
    std::shared_ptr<InventoryItemData> inventoryItemData;
    ironpaw::Ref<InventoryUI> inventoryUI;
    ironpaw::Ref<ironpaw::ui::Image> icon;
    ironpaw::Ref<ironpaw::ui::Text> nameText;
    ironpaw::Ref<ironpaw::ui::Text> amountText;

    virtual void AddInventoryItem(InventoryItemData* data);
    virtual void ClearSlot();
    virtual void UpdateInventoryItemSlotUI();
    /// Equips the slot's item; an empty slot does nothing.
    virtual void OnInventoryItemSlotClicked();
};

/// A gate: raises `onSuccess` while an item of the type is carried, `onFailed` otherwise.
class InventoyInteraction : public ironpaw::Component {
public:
    bool requireInventoryItem = false;
    InventoryItemType inventroyItemType = InventoryItemType::InventoryItem0;
    /// On success, removes the held item (whichever it is).
    bool removeInventroyItemOnUse = false;
    ironpaw::EventList<> onSuccess;
    ironpaw::EventList<> onFailed;

    void Interact();
};

}  // namespace KRTOOLS::Gameplay::InventorySystem
