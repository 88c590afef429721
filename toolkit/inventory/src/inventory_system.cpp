/*
 * Keeps one item in the player's hand and moves it between the inventory, the hand and the world.
 * Picking up a world object adds its record to the inventory, then equips it, which empties the
 * hand and instantiates the record's template there; using, dropping or removing works on that
 * held record. The held record and the held object are tracked separately, so the object can be
 * destroyed while the record is still needed. OnUpdate derives the flags that using and dropping
 * test from the held record. An interaction can also ask the inventory for an item type and raise
 * success or failure.
 */
#include "physics/physics.h"
#include "toolkit/interaction/interaction.h"
#include "toolkit/inventory/inventory.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::InventorySystem {

namespace {

// Only the components on the object itself, not on its children.
void SetHeldPhysics(SceneObject& object, bool held) {
    // Rigidbody and collider are tested separately, so an item may have either, both or none.
    // Releasing writes fixed values rather than the template's own: a collider authored as a
    // trigger is no longer one after a drop.
    if (Rigidbody* body = object.GetComponent<Rigidbody>()) {
        body->isKinematic = held;
        body->useGravity = !held;
    }
    if (Collider* collider = object.GetComponent<Collider>()) collider->isTrigger = held;
}

}  // namespace

// The inventory has to be assigned before the first call; this and the type query go straight to
// it.
bool InventorySystem::AddItem(InventoryItemData* data, int amount) {
    return inventory->AddItem(data, amount);
}

bool InventorySystem::HasInventoryItemOfType(InventoryItemType type) const {
    return inventory->HasInventoryItemOfType(type);
}

void InventorySystem::OnUpdate() {
    // The flags describe the item held at this update. Until the next one they can outlast a
    // released record, which is why use and drop also test the record itself.
    const InventoryItemData* held = currentHeldInventoryItemData.get();
    CanDrop = held && held->canBeDropped;
    CanUse = held && held->canBeUsed;
    CanEquip = held && held->canBeHeld;
}

SceneObject* InventorySystem::Hand() const {
    // The assigned transform wins. The fallback search is not cached, so it runs again on each
    // call while no transform is set.
    if (SceneObject* hand = itemHeldTransform.Get()) return hand;
    InventoryItemHand* found = GetWorld().FindFirstObjectByType<InventoryItemHand>();
    return found ? &found->Object() : nullptr;
}

SceneObject* InventorySystem::InstantiateInHand(const InventoryItemData& data) {
    SceneObject* hand = Hand();
    if (!data.worldItemTemplate || !hand) {
        Log::Warning("Inventory Item has no world template or there is no hand: " + data.itemName);
        return nullptr;
    }
    // The hand is passed as the parent, so the copy becomes one of the children
    // RemoveAllHeldObjects goes through.
    SceneObject* copy =
        GetWorld().Instantiate(*data.worldItemTemplate, hand->Position(), hand->Rotation(), hand);
    // A world template cannot name its own record (the files would refer to each other), so the
    // copy learns which item it is here; a dropped copy can then be picked up again.
    if (copy)
        if (InventoryItemWorld* world = copy->GetComponent<InventoryItemWorld>();
            world && !world->inventoryItemData)
            world->inventoryItemData =
                std::const_pointer_cast<InventoryItemData>(data.weak_from_this().lock());
    return copy;
}

void InventorySystem::EquipInventoryItem(InventoryItemData* data) {
    if (!data || !data->canBeHeld) return;
    Log::Info("Equipping Inventory Item: " + data->itemName);
    // Must come before the new copy is made: it destroys the hand's children, and the new copy
    // would be one of them.
    RemoveAllHeldObjects();
    // Taken before instantiating, so an item without a template still counts as held:
    // currentHeldObject is then null and onItemEquiped is raised all the same.
    currentHeldInventoryItemData = data->weak_from_this().lock();
    SceneObject* held = InstantiateInHand(*data);
    currentHeldObject = held;
    if (held) {
        SetHeldPhysics(*held, true);
        if (InventoryItemWorld* world = held->GetComponent<InventoryItemWorld>()) {
            held->SetLocalPosition(world->PickedUpPosition());
            held->SetLocalRotation(Quaternion::Euler(world->PickedUpRotation()));
            // A scale of practically zero counts as not set and keeps the copy's own scale: (0, 0,
            // 0) gives 0 and is skipped, (0.5, 0.5, 0.5) gives 0.75 and is applied.
            if (world->PickedUpScale().SqrMagnitude() >= 1e-10f) held->SetLocalScale(world->PickedUpScale());
        }
        held->SetLayer(Object().Layer());
        held->SetActive(true);
    }
    onItemEquiped.Invoke(currentHeldInventoryItemData.get());
}

void InventorySystem::UseSelectedInventoryItem() {
    if (!CanUse || !currentHeldInventoryItemData) return;
    Log::Info("Using Inventory Item:" + currentHeldInventoryItemData->itemName);
    if (currentHeldInventoryItemData->removeOnUse) RemoveSelectedInventoryItem();
    onItemUsed.Invoke(currentHeldInventoryItemData.get());
}

void InventorySystem::RemoveSelectedInventoryItem() {
    if (!currentHeldInventoryItemData) return;
    Log::Info("Removing CurrentHeld Item: " + currentHeldInventoryItemData->itemName);
    RemoveCurrentHeldObject();
    // When the inventory refuses, the record stays held and no event is raised, although the
    // object in the hand is already gone.
    if (!inventory->RemoveItem(currentHeldInventoryItemData.get(), 1)) return;
    // Raised before the reset, so listeners receive the record and not null.
    onItemRemoved.Invoke(currentHeldInventoryItemData.get());
    currentHeldInventoryItemData.reset();
}

void InventorySystem::DropSelectedInventoryItem() {
    if (!CanDrop || !currentHeldInventoryItemData) return;
    Log::Info("Dropping Item: " + currentHeldInventoryItemData->itemName);
    // Clears the object only. The record must survive, because the copy to be dropped is
    // instantiated from it.
    RemoveCurrentHeldObject();
    if (SceneObject* dropped = InstantiateInHand(*currentHeldInventoryItemData)) {
        SetHeldPhysics(*dropped, false);
        // The drop position is written while the copy is still a child of the hand, so it is an
        // offset from the hand. Detaching first would turn it into a position in the world.
        if (InventoryItemWorld* world = dropped->GetComponent<InventoryItemWorld>())
            dropped->SetLocalPosition(world->DropPostion());
        // It lies in the world now and can be picked up again.
        dropped->SetParent(nullptr, true);
        dropped->SetActive(true);
    }
    if (inventory->RemoveItem(currentHeldInventoryItemData.get(), 1)) currentHeldInventoryItemData.reset();
    onItemDropped.Invoke(currentHeldInventoryItemData.get());
}

// Any direct child of the hand counts as held, tracked or not, so nothing permanent can be
// parented there. Without a hand only the tracked object goes. The held record is not touched.
void InventorySystem::RemoveAllHeldObjects() {
    RemoveCurrentHeldObject();
    SceneObject* hand = Hand();
    if (!hand) return;
    for (size_t i = 0; i < hand->ChildCount(); ++i)
        GetWorld().Destroy(hand->Child(i));
}

void InventorySystem::RemoveCurrentHeldObject() {
    if (SceneObject* held = currentHeldObject.Get()) GetWorld().Destroy(*held);
    currentHeldObject.Reset();
}

void InventoryItemWorld::PickUp() {
    InventorySystem* system = GetWorld().FindFirstObjectByType<InventorySystem>();
    if (!system || !inventoryItemData) return;
    // Asked first: when the inventory refuses, the object stays in the world and nothing is
    // equipped.
    if (!system->inventory->AddItem(inventoryItemData.get(), 1)) return;
    // Does nothing for an item that cannot be held; the world object is still destroyed, since the
    // inventory has the item by now.
    system->EquipInventoryItem(inventoryItemData.get());
    GetWorld().Destroy(Object());
}

void InventoyInteraction::Interact() {
    auto* scanner = GetWorld().FindFirstObjectByType<InteractionSystem::InteractionSystem>();
    // The system is taken from the object that carries the interaction scanner, not from the first
    // one found in the world.
    InventorySystem* system = scanner ? scanner->Object().GetComponent<InventorySystem>() : nullptr;
    // Without a required item neither event list is raised.
    if (!requireInventoryItem || !system) return;
    if (system->HasInventoryItemOfType(inventroyItemType)) {
        onSuccess.Invoke();
        if (removeInventroyItemOnUse) system->RemoveSelectedInventoryItem();
    } else {
        onFailed.Invoke();
    }
}

// The held record, the held object and the Can flags are not registered: they are run-time state,
// set by equipping and by OnUpdate.
IRONPAW_REFLECT(InventorySystem, "KRTOOLS.Gameplay.InventorySystem.InventorySystem")
    .Field("inventory", &InventorySystem::inventory)
    .Field("itemHeldTransform", &InventorySystem::itemHeldTransform)
    .Field("onItemEquiped", &InventorySystem::onItemEquiped)
    .Field("onItemDropped", &InventorySystem::onItemDropped)
    .Field("onItemUsed", &InventorySystem::onItemUsed)
    .Field("onItemRemoved", &InventorySystem::onItemRemoved)
    .Op("EquipInventoryItem", &InventorySystem::EquipInventoryItem)
    .Op("UseSelectedInventoryItem", &InventorySystem::UseSelectedInventoryItem)
    .Op("RemoveSelectedInventoryItem", &InventorySystem::RemoveSelectedInventoryItem)
    .Op("DropSelectedInventoryItem", &InventorySystem::DropSelectedInventoryItem)
    .Op("RemoveAllHeldObjects", &InventorySystem::RemoveAllHeldObjects)
    .Op("RemoveCurrentHeldObject", &InventorySystem::RemoveCurrentHeldObject);

IRONPAW_REFLECT(InventoryItemHand, "KRTOOLS.Gameplay.InventorySystem.InventoryItemHand");

// Registered under InteractionSystem although the class lives in the InventorySystem namespace, so
// the name cannot be derived from the C++ scope.
IRONPAW_REFLECT(InventoryItemWorld, "KRTOOLS.Gameplay.InteractionSystem.InventoryItemWorld")
    .Field("inventoryItemData", &InventoryItemWorld::inventoryItemData)
    .Field("pickedUpPosition", &InventoryItemWorld::pickedUpPosition)
    .Field("pickedUpScale", &InventoryItemWorld::pickedUpScale)
    .Field("pickedUpRotation", &InventoryItemWorld::pickedUpRotation)
    .Field("dropPosition", &InventoryItemWorld::dropPosition)
    .Op("PickUp", &InventoryItemWorld::PickUp);

IRONPAW_REFLECT(InventoyInteraction, "KRTOOLS.Gameplay.InventorySystem.InventoyInteraction")
    .Field("requireInventoryItem", &InventoyInteraction::requireInventoryItem)
    .Field("inventroyItemType", &InventoyInteraction::inventroyItemType)
    .Field("removeInventroyItemOnUse", &InventoyInteraction::removeInventroyItemOnUse)
    .Field("onSuccess", &InventoyInteraction::onSuccess)
    .Field("onFailed", &InventoyInteraction::onFailed)
    .Op("Interact", &InventoyInteraction::Interact);

}  // namespace KRTOOLS::Gameplay::InventorySystem
