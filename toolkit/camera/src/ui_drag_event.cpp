/*
 * Passes pointer drags on to listener lists while tracking whether a press is under way. In each
 * handler the flag changes before the listeners run, so one that reads IsPressing sees the new
 * state, including false during onDragEnd.
 */
#include "toolkit/camera/camera_control.h"

using namespace ironpaw;

namespace KRTOOLS::Gameplay::Control::InputSystem::Mobile {

void UIDragEvent::OnBeginDrag(ui::PointerEventData& eventData) {
    isPressing = true;
    onDragStart.Invoke(eventData);
}

void UIDragEvent::OnDrag(ui::PointerEventData& eventData) {
    isPressing = true;
    onDrag.Invoke(eventData);
}

void UIDragEvent::OnEndDrag(ui::PointerEventData& eventData) {
    isPressing = false;
    onDragEnd.Invoke(eventData);
}

IRONPAW_REFLECT(UIDragEvent, "KRTOOLS.Gameplay.Control.InputSystem.Mobile.UIDragEvent")
    .Base<KRTOOLS::UI::KrUIElement>()
    .Field("onDragStart", &UIDragEvent::onDragStart)
    .Field("onDrag", &UIDragEvent::onDrag)
    .Field("onDragEnd", &UIDragEvent::onDragEnd);

}  // namespace KRTOOLS::Gameplay::Control::InputSystem::Mobile
