/*
 * FadeIn and FadeOut only set up a fade through BeginFade; OnUpdate then carries it frame by frame
 * until the share done reaches 1. Both directions share one set of fields, so a new fade replaces
 * the running one.
 */
#include "game/stage/fader.h"

#include <cmath>

using namespace ironpaw;

void Fader::OnCreate() {
    Singleton<Fader>::OnCreate();
    if (IsDuplicate()) return;
    canvasGroup = Ref<ui::CanvasGroup>(Object().GetComponent<ui::CanvasGroup>());
    if (!canvasGroup) Log::Error("Fader '" + Object().Name() + "' needs a CanvasGroup on its own object");
}

void Fader::BeginFade(float from, float to) {
    if (ui::CanvasGroup* group = canvasGroup.Get()) {
        group->SetBlocksRaycasts(true);
        group->SetAlpha(from);
    }
    isFading = true;
    sourceAlpha = from;
    targetAlpha = to;
    progress_ = 0;
}

void Fader::FadeIn() {
    BeginFade(1, 0);
}

void Fader::FadeOut() {
    BeginFade(0, 1);
}

void Fader::FadeInOut(float wait) {
    StartSequence(FadeInOutRoutine(wait));
}

Sequence Fader::FadeInOutRoutine(float wait) {
    FadeIn();
    // The wait counts from the start of the fade in, not its end. If it is shorter than the fade,
    // FadeOut cuts in and the alpha jumps to 0.
    co_await WaitRealSeconds(wait);
    FadeOut();
}

void Fader::OnUpdate() {
    if (!isFading) return;
    const float dt = GetWorld().Time().unscaledDeltaTime;
    const bool usable = std::isfinite(fadeSpeed) && fadeSpeed > 0;
    progress_ = usable ? std::min(1.0f, progress_ + fadeSpeed * dt) : 1.0f;
    // The speed grows after its use: at speed 1 and 0.02 s frames the first step adds 0.02, the
    // second 0.0204.
    if (usable) fadeSpeed *= 1 + dt;
    ui::CanvasGroup* group = canvasGroup.Get();
    if (group) group->SetAlpha(Mathf::Lerp(sourceAlpha, targetAlpha, progress_));
    if (progress_ < 1) return;
    isFading = false;
    if (group) group->SetBlocksRaycasts(false);
}

IRONPAW_REFLECT(Fader, "Fader")
    .Field("destroyOnLoad", &Fader::destroyOnLoad)
    .Field("fadeTimer", &Fader::fadeTimer)
    .Field("fadeSpeed", &Fader::fadeSpeed)
    .Op("FadeIn", &Fader::FadeIn)
    .Op("FadeOut", &Fader::FadeOut)
    .Op("FadeInOut", &Fader::FadeInOut);
