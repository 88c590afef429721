/*
 * Fetches the rectangle transform from the element's own object at creation, through a virtual
 * step that derived elements extend.
 */
#include "toolkit/ui/ui_element.h"

using namespace ironpaw;

namespace KRTOOLS::UI {

void KrUIElement::OnCreate() {
    Initialize();
}

void KrUIElement::Initialize() {
    rectTransform = Ref<ui::RectTransform>(Object().GetComponent<ui::RectTransform>());
}

IRONPAW_REFLECT(KrUIElement, "KRTOOLS.UI.KrUIElement").Op("Initialize", &KrUIElement::Initialize);

}  // namespace KRTOOLS::UI
