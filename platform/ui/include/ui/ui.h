#pragma once
/// The UI toolkit in one include.
///
/// Start here: put a `Canvas` and a `RectTransform` on a root object; every UI object below it
/// carries a `RectTransform` (elements.h) that places it inside its parent. Draw with `Image`,
/// `Text` and `RawImage` (a picture made by code through a `PixelSource`; `VideoImage`, in
/// video_image.h and its own library, feeds one from a video player); fade and lock parts with `CanvasGroup`;
/// let the player act through `Button`, `Toggle`, `Slider` and `ScrollRect` (controls.h); let
/// `HorizontalLayoutGroup`, `VerticalLayoutGroup` and `GridLayoutGroup` place children (layout.h). The
/// `UiSystem` (ui_system.h) lays everything out, delivers pointer events to components implementing the
/// handler interfaces (events.h), and builds the draw list that `SubmitUiDrawList` (ui_render.h, its own
/// library) gives the renderer.
///
/// All UI types live in `ironpaw::ui` and are registered for authored files as `ironpaw.<Name>`
/// (`ironpaw.Canvas`, `ironpaw.Image`, `ironpaw.PointerEventData`, ...).

#include "ui/controls.h"
#include "ui/elements.h"
#include "ui/events.h"
#include "ui/layout.h"
#include "ui/ui_system.h"
