/*
 * Shows an inventory as a row of slots copied from a prototype. On creation the view builds the
 * slots, subscribes to the inventory's update event and draws once; each later event redraws every
 * slot from the item list by position. A clicked slot passes its record to the inventory system to
 * be equipped.
 */
#include "toolkit/inventory/inventory.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::InventorySystem {

void InventoryUI::OnCreate() {
    SceneObject* container = slotsContainer.Get();
    InventoryItemSlot* prototype = inventoryItemSlotTemplate.Get();
    // Leaving here also skips the subscription; OnDestroy then finds nothing to unsubscribe from.
    if (!inventory || !container || !prototype) return;
    // The number of slots is fixed here; later changes to slotsCount add none.
    for (int i = 0; i < inventory->slotsCount; ++i) {
        SceneObject* copy = GetWorld().Instantiate(prototype->Object(), container->Position(),
                                                   container->Rotation(), container);
        // A failed copy leaves no gap in the list: if copy 1 of 3 fails, the slot named with 2
        // sits at position 1 and shows item 1.
        if (!copy) continue;
        copy->SetName(prototype->Object().Name() + " " + std::to_string(i));
        // Lets the prototype itself stay inactive in the scene.
        copy->SetActive(true);
        InventoryItemSlot* slot = copy->GetComponent<InventoryItemSlot>();
        slot->inventoryUI = this;
        inventoryItemSlots.emplace_back(slot);
    }
    subscribed_ = inventory;
    // The listener captures this, so it has to be removed before the view is gone. The record is
    // remembered in subscribed_ because the public inventory field may point elsewhere by then.
    listenerId_ =
        inventory->onInventoryUpdated.AddListener([this](Inventory* const& i) { UpdateInventoryUI(i); });
    UpdateInventoryUI(inventory.get());
}

void InventoryUI::OnDestroy() {
    // The lock fails when the inventory record has already gone, and its listener list with it.
    if (auto record = subscribed_.lock()) record->onInventoryUpdated.RemoveListener(listenerId_);
    subscribed_.reset();
}

void InventoryUI::UpdateInventoryUI(Inventory* shown) {
    Log::Info("Updating Inventory UI!");
    for (size_t i = 0; i < inventoryItemSlots.size(); ++i) {
        InventoryItemSlot* slot = inventoryItemSlots[i].Get();
        if (!slot) continue;
        // With 6 slots and 4 items, slots 0 to 3 are filled and 4 and 5 cleared; with 8 items the
        // last two are not shown. A null inventory clears every slot.
        if (shown && i < shown->items.size())
            slot->AddInventoryItem(shown->items[i].get());
        else
            slot->ClearSlot();
    }
}

void InventoryItemSlot::AddInventoryItem(InventoryItemData* data) {
    ClearSlot();
    inventoryItemData = data ? data->weak_from_this().lock() : nullptr;
    // ClearSlot has just disabled both elements, so they must be enabled again before the item can
    // show.
    if (ui::Text* name = nameText.Get()) name->SetEnabled(true);
    if (ui::Image* image = icon.Get()) image->SetEnabled(true);
    UpdateInventoryItemSlotUI();
}

void InventoryItemSlot::ClearSlot() {
    inventoryItemData.reset();
    if (ui::Image* image = icon.Get()) {
        image->SetSprite("");
        image->SetEnabled(false);
    }
    if (ui::Text* name = nameText.Get()) {
        name->SetText("");
        name->SetEnabled(false);
    }
    if (ui::Text* amount = amountText.Get()) amount->SetText("");
}

void InventoryItemSlot::UpdateInventoryItemSlotUI() {
    // Blanked first, so an item that shows no count does not keep the previous number.
    if (ui::Text* amount = amountText.Get()) amount->SetText("");
    const InventoryItemData* item = inventoryItemData.get();
    if (!item) return;
    if (ui::Image* image = icon.Get()) image->SetSprite(item->icon);
    if (ui::Text* name = nameText.Get()) name->SetText(item->itemName);
    // The count needs both flags: a stackable, droppable item with amount 5 shows "5", while one
    // that cannot be dropped shows none.
    if (item->canBeDropped && item->isStackable)
        if (ui::Text* amount = amountText.Get()) amount->SetText(std::to_string(item->amount));
}

void InventoryItemSlot::OnInventoryItemSlotClicked() {
    if (!inventoryItemData) return;
    // Items that cannot be held are turned away by EquipInventoryItem, not here.
    if (InventorySystem* system = GetWorld().FindFirstObjectByType<InventorySystem>())
        system->EquipInventoryItem(inventoryItemData.get());
}

IRONPAW_REFLECT(InventoryUI, "KRTOOLS.Gameplay.InventorySystem.InventoryUI")
    .Field("inventory", &InventoryUI::inventory)
    .Field("slotsContainer", &InventoryUI::slotsContainer)
    .Field("inventoryItemSlotTemplate", &InventoryUI::inventoryItemSlotTemplate);

IRONPAW_REFLECT(InventoryItemSlot, "KRTOOLS.Gameplay.InventorySystem.InventoryItemSlot")
    .Field("inventoryItemData", &InventoryItemSlot::inventoryItemData)
    .Field("inventoryUI", &InventoryItemSlot::inventoryUI)
    .Field("icon", &InventoryItemSlot::icon)
    .Field("nameText", &InventoryItemSlot::nameText)
    .Field("amountText", &InventoryItemSlot::amountText)
    .Op("OnInventoryItemSlotClicked", &InventoryItemSlot::OnInventoryItemSlotClicked)
    .Op("ClearSlot", &InventoryItemSlot::ClearSlot);

}  // namespace KRTOOLS::Gameplay::InventorySystem
