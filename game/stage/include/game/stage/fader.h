#pragma once
// The screen fader: fades a UI group between transparent and opaque and blocks input meanwhile.

#include "runtime/runtime.h"
#include "toolkit/core/singleton.h"
#include "ui/elements.h"

/// A single-instance service on an object with a `CanvasGroup`.
///
/// A fade moves the group's alpha from `sourceAlpha` to `targetAlpha` along a straight line in
/// real time: the share done grows by `fadeSpeed` per real second, and `fadeSpeed` itself grows by
/// the factor (1 + real frame time) every fading frame, so long fades speed up towards their end.
/// When the share reaches 1 the alpha is exactly the target, `isFading` is cleared and the group
/// stops blocking input. A `fadeSpeed` of 0 or less finishes a fade in its first frame.
class Fader : public KRTOOLS::Core::Singleton<Fader> {
public:
    /// Not read by any operation.
    float fadeTimer = 0;
    /// The group on the fader's own object (found on creation; required).
    ironpaw::Ref<ironpaw::ui::CanvasGroup> canvasGroup;
    /// Share of a fade done per real second at the start. [Limit: > 0; otherwise fades end at once]
    float fadeSpeed = 1.0f;
    /// A fade runs (run time).
    bool isFading = false;
    /// Alpha the fade moves to (run time).
    float targetAlpha = 0;
    /// Alpha the fade starts from (run time).
    float sourceAlpha = 0;

    /// The singleton step, then finds the canvas group on this object (logs an error without one).
    void OnCreate() override;
    /// Advances a running fade on real time.
    void OnUpdate() override;

    /// Blocks input and fades from opaque (1) to transparent (0); restarts a running fade.
    void FadeIn();
    /// Blocks input and fades from transparent (0) to opaque (1); restarts a running fade.
    void FadeOut();
    /// Starts the "FadeInOutRoutine" sequence: `FadeIn()`, `wait` real seconds, `FadeOut()`.
    void FadeInOut(float wait);

    /// Share of the running fade done, 0..1.
    float FadeProgress() const { return progress_; }

private:
    void BeginFade(float from, float to);
    ironpaw::Sequence FadeInOutRoutine(float wait);
    float progress_ = 0;
};
