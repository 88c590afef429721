#pragma once
// The base of every toolkit UI component: a handle to the element's own rectangle transform and
// one overridable set-up step that runs when the element is created.

#include "runtime/runtime.h"
#include "ui/elements.h"

namespace KRTOOLS::UI {

/// Deriving classes add their own set-up by overriding `Initialize` and calling
/// `KrUIElement::Initialize()` first, so `RectTransform()` is already set when their part runs.
class KrUIElement : public ironpaw::Component {
public:
    /// Runs `Initialize()` (the most derived override).
    void OnCreate() override;
    /// Looks up the rectangle transform of this element's own object again; leaves it empty, without
    /// a message, when the object has none. May be called again at any time.
    virtual void Initialize();

    /// The rectangle transform of this element's object; nullptr until `Initialize` has run, or
    /// when the object has none.
    ironpaw::ui::RectTransform* RectTransform() const { return rectTransform.Get(); }

protected:
    ironpaw::Ref<ironpaw::ui::RectTransform> rectTransform;
};

}  // namespace KRTOOLS::UI
