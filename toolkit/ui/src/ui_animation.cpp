/*
 * Drives UI animations of position, rotation, scale, fill and counted text, and sets the fill and
 * visibility of a bar. The base animator captures the starting pose and speed in Initialize, then
 * on each update of a running animation has the derived class work out targets, measure what is
 * left, advance the values and test for completion. Progress grows by a rate times the shared
 * speed times the frame's delta, so a speed of zero freezes it and a negative one runs it down.
 * Initialize must come before a reset, which writes the captured values back.
 */
#include "toolkit/ui/ui_animation.h"

#include <cmath>
#include <cstdio>

using namespace ironpaw;

namespace KRTOOLS::UI {

namespace {

Vector2 Planar(const Vector3& v) {
    return {v.x, v.y};
}

}  // namespace

// ---- KrUIAnimator ----

void KrUIAnimator::Initialize() {
    KrUIElement::Initialize();
    // Everything captured from here on is the baseline for resets and target offsets, so running
    // this again in mid-animation makes the current pose and speed the new baseline.
    originalSpeed = speed;
    if (ui::RectTransform* rt = RectTransform()) {
        const Vector2 p = rt->AnchoredPosition();
        originalPosition = {p.x, p.y, 0};
    }
    originalRotation = Object().LocalRotation();
    originalScale = Object().LocalScale();
}

// OnUpdate needs both flags. Speed is left alone, so after Pause has zeroed it, Resume or
// ResetProcessedData has to restore it.
void KrUIAnimator::Play() {
    shouldPlay_ = true;
    isPlaying_ = true;
    onAnimationStart.Invoke();
}

void KrUIAnimator::Play(float delay) {
    StartSequence(StartAfter(delay));
}

// The flags and the start event wait until the delay is over, and the delay follows the same clock
// choice as the animation itself.
Sequence KrUIAnimator::StartAfter(float delay) {
    if (useUnscaledTimeScale)
        co_await WaitRealSeconds(delay);
    else
        co_await WaitSeconds(delay);
    Play();
}

// Leaves shouldPlay_ and the progress counters as they are, so Resume continues from the same
// point.
void KrUIAnimator::Pause() {
    speed = 0;
    isPlaying_ = false;
    onAnimationPaused.Invoke();
}

void KrUIAnimator::Resume() {
    isPlaying_ = true;
    // This is the speed captured by Initialize, not the one in force just before Pause.
    speed = originalSpeed;
    onAnimationResumed.Invoke();
}

// Loop returns to the starting pose, while the other mode freezes the element where it is. No
// event is raised here.
void KrUIAnimator::Stop() {
    if (wrapMode == UIAnimationWrapMode::Loop) {
        ResetProcessedData();
    } else {
        speed = 0;
        isPlaying_ = false;
    }
}

// Overrides call this first, then clear their own progress.
void KrUIAnimator::ResetProcessedData() {
    shouldPlay_ = false;
    isPlaying_ = false;
    speed = originalSpeed;
    if (ui::RectTransform* rt = RectTransform()) rt->SetAnchoredPosition(Planar(originalPosition));
    Object().SetLocalRotation(originalRotation);
    Object().SetLocalScale(originalScale);
}

void KrUIAnimator::OnActivate() {
    if (playOnActivation && !isPlaying_) Play(timeToStart);
}

void KrUIAnimator::OnDeactivate() {
    // shouldPlay_ stays true through Pause, so a paused animation is also put back to its start;
    // applyRootMotion keeps the reached pose instead.
    if (shouldPlay_ && !applyRootMotion) ResetProcessedData();
}

void KrUIAnimator::OnUpdate() {
    const Clock& clock = GetWorld().Time();
    deltaTime = useUnscaledTimeScale ? clock.unscaledDeltaTime : clock.deltaTime;
    if (!isPlaying_ || !shouldPlay_) return;
    SetSpeedValues();
    UpdateTargetValues();
    // The gap is measured before this frame's step, so the step that lands on the target is
    // recognised as complete on the next update.
    UpdateDifferenceValues();
    UpdateCurrentValues();
    HandleAnimationCompletion();
}

void KrUIAnimator::SetSpeedValues() {
    if (!reverse) return;
    // The flag is a one-time request: left set, it would flip the sign of speed on every frame.
    reverse = false;
    speed = -speed;
}

void KrUIAnimator::Complete() {
    onAnimationFinished.Invoke();
    if (autoReverse) reverse = true;
    if (wrapMode == UIAnimationWrapMode::Loop) {
        ResetProcessedData();
    } else {
        speed = 0;
        isPlaying_ = false;
    }
}

// ---- KrUITransformAnimation ----

void KrUITransformAnimation::Initialize() {
    KrUIAnimator::Initialize();
    origianlMoveSpeed = moveSpeed;
    origianlRotationSpeed = rotateSpeed;
    origianlScaleSpeed = scaleSpeed;
}

// Targets are rebuilt from the captured baseline, so offsets changed during play take effect.
// Offsets are added, not multiplied: scale 1 with offset 0.5 gives 1.5, and angle 30 with offset
// 45 gives 75.
void KrUITransformAnimation::UpdateTargetValues() {
    targetPosition = originalPosition + targetPositionOffset;
    targetRotation = Quaternion::Euler(originalRotation.EulerAngles() + targetRotationOffset);
    targetScale = originalScale + targetScaleOffset;
}

void KrUITransformAnimation::UpdateDifferenceValues() {
    const Vector2 at = RectTransform() ? RectTransform()->AnchoredPosition() : Vector2{};
    const Vector2 to = Planar(targetPosition);
    positionDifference = std::hypot(to.x - at.x, to.y - at.y);
    rotationDifference = Quaternion::Angle(Object().LocalRotation(), targetRotation);
    // The factor 100 tightens the completion test: its limit of 0.00001 stands for a difference in
    // magnitude of 0.0000001.
    scaleDifference = std::fabs(100 * targetScale.Magnitude() - 100 * Object().LocalScale().Magnitude());
}

// Each step blends from the current value, not the start, with a growing factor, so motion is not
// linear. From 0 to 100 with the factor rising by 0.1 per frame, the position goes 10, 28, 49.6.
void KrUITransformAnimation::UpdateCurrentValues() {
    moveTime += moveSpeed * speed * deltaTime;
    if (ui::RectTransform* rt = RectTransform())
        rt->SetAnchoredPosition(Vector2::Lerp(rt->AnchoredPosition(), Planar(targetPosition), moveTime));
    rotateTime += rotateSpeed * speed * deltaTime;
    Object().SetLocalRotation(Quaternion::Slerp(Object().LocalRotation(), targetRotation, rotateTime));
    scaleTime += scaleSpeed * speed * deltaTime;
    Object().SetLocalScale(Vector3::Lerp(Object().LocalScale(), targetScale, scaleTime));
}

void KrUITransformAnimation::HandleAnimationCompletion() {
    if (positionDifference <= 0.00001f && rotationDifference <= 0.000001f && scaleDifference <= 0.00001f) Complete();
}

void KrUITransformAnimation::ResetProcessedData() {
    KrUIAnimator::ResetProcessedData();
    // Without this the next run would begin with the old blend factors and jump at or near the
    // target.
    moveTime = rotateTime = scaleTime = 0;
    moveSpeed = origianlMoveSpeed;
    rotateSpeed = origianlRotationSpeed;
    scaleSpeed = origianlScaleSpeed;
}

// ---- KrUIFillAnimation ----

void KrUIFillAnimation::Initialize() {
    // Both components must be fetched before Shown() reads the starting fill below, or it would be
    // recorded as 0.
    fillImage = Object().GetComponent<ui::Image>();
    fillSlider = Object().GetComponent<ui::Slider>();
    KrUIAnimator::Initialize();
    originalFillSpeed = fillSpeed;
    origianlFill = Shown();
}

float KrUIFillAnimation::Shown() const {
    if (fillType == FillType::Slider) {
        const ui::Slider* slider = fillSlider.Get();
        return slider ? slider->Value() : 0.0f;
    }
    const ui::Image* image = fillImage.Get();
    return image ? image->fillAmount : 0.0f;
}

void KrUIFillAnimation::Show(float value) {
    if (fillType == FillType::Slider) {
        if (ui::Slider* slider = fillSlider.Get()) slider->SetValue(value);
    } else if (ui::Image* image = fillImage.Get()) {
        image->SetFillAmount(value);
    }
}

void KrUIFillAnimation::UpdateTargetValues() {
    // Only an image is capped at 1: a start of 0.75 plus 0.5 gives 1 for an image and 1.25 for a
    // slider.
    const float sum = origianlFill + targetfilloffSet;
    targetFill = fillType == FillType::Image ? Mathf::Clamp01(sum) : std::max(sum, 0.0f);
}

void KrUIFillAnimation::UpdateDifferenceValues() {
    fillDifference = std::fabs(Shown() - targetFill);
}

void KrUIFillAnimation::UpdateCurrentValues() {
    fillTime += originalFillSpeed * speed * deltaTime;
    // Blends from the fixed starting fill, so progress is linear at constant speed: from 0.2 to
    // 0.8, a fillTime of 0.5 shows 0.5.
    Show(Mathf::Lerp(origianlFill, targetFill, fillTime));
}

void KrUIFillAnimation::HandleAnimationCompletion() {
    if (fillDifference <= Mathf::Epsilon) Complete();
}

void KrUIFillAnimation::ResetProcessedData() {
    KrUIAnimator::ResetProcessedData();
    fillTime = 0;
    fillSpeed = originalFillSpeed;
    Show(origianlFill);
}

// ---- KrUITextCountingAnimation ----

void KrUITextCountingAnimation::Initialize() {
    KrUIAnimator::Initialize();
    text = Object().GetComponent<ui::Text>();
}

void KrUITextCountingAnimation::UpdateDifferenceValues() {
    valueDifference = std::fabs(currentValue - targetValue);
}

void KrUITextCountingAnimation::UpdateCurrentValues() {
    countTime += countSpeed * speed * deltaTime;
    currentValue = Mathf::Lerp(currentValue, targetValue, countTime);
    // The rounded value is the start of the next blend. From 0 towards 10, a factor of 0.04 gives
    // 0.4 and stays at 0; once the factor reaches 0.06, 0.6 becomes 1.
    if (useWholeNumbers) currentValue = Mathf::RoundHalfEven(currentValue);
    if (ui::Text* t = text.Get()) {
        char buffer[32];
        // Seven significant digits without trailing zeros: 12.5 prints as 12.5, but 12345678 as
        // 1.234568e+07. The longest float result fits the buffer easily.
        std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(currentValue));
        t->SetText(buffer);
    }
}

void KrUITextCountingAnimation::HandleAnimationCompletion() {
    if (valueDifference <= Mathf::Epsilon) Complete();
}

// ---- BarUI ----

void BarUI::UpdateBarFill(float fillAmount) {
    // Raised before the fill changes, and even when there is no fill image.
    onValueChanged.Invoke();
    if (ui::Image* fill = barFill.Get()) fill->SetFillAmount(fillAmount);
}

// Switches only the first child, so the object holding this component keeps its own active state.
void BarUI::ShowBar(bool active) {
    if (Object().ChildCount() > 0) Object().Child(0).SetActive(active);
}

IRONPAW_REFLECT_ENUM(UIAnimationWrapMode, "KRTOOLS.UI.UIAnimationWrapMode",
                     {{"Hold", UIAnimationWrapMode::Hold}, {"Loop", UIAnimationWrapMode::Loop}});
IRONPAW_REFLECT_ENUM(FillType, "KRTOOLS.UI.FillType", {{"Image", FillType::Image}, {"Slider", FillType::Slider}});

// Play is overloaded, so the casts choose which version each registered name calls: Play starts at
// once, PlayAfter takes the delay.
IRONPAW_REFLECT(KrUIAnimator, "KRTOOLS.UI.KrUIAnimator")
    .Base<KrUIElement>()
    .Field("speed", &KrUIAnimator::speed)
    .Field("wrapMode", &KrUIAnimator::wrapMode)
    .Field("playOnActivation", &KrUIAnimator::playOnActivation)
    .Field("timeToStart", &KrUIAnimator::timeToStart)
    .Field("useUnscaledTimeScale", &KrUIAnimator::useUnscaledTimeScale)
    .Field("autoReverse", &KrUIAnimator::autoReverse)
    .Field("reverse", &KrUIAnimator::reverse)
    .Field("applyRootMotion", &KrUIAnimator::applyRootMotion)
    .Field("onAnimationStart", &KrUIAnimator::onAnimationStart)
    .Field("onAnimationFinished", &KrUIAnimator::onAnimationFinished)
    .Field("onAnimationPaused", &KrUIAnimator::onAnimationPaused)
    .Field("onAnimationResumed", &KrUIAnimator::onAnimationResumed)
    .Op("Play", static_cast<void (KrUIAnimator::*)()>(&KrUIAnimator::Play))
    .Op("PlayAfter", static_cast<void (KrUIAnimator::*)(float)>(&KrUIAnimator::Play))
    .Op("Pause", &KrUIAnimator::Pause)
    .Op("Resume", &KrUIAnimator::Resume)
    .Op("Stop", &KrUIAnimator::Stop)
    .Op("ResetProcessedData", &KrUIAnimator::ResetProcessedData);

IRONPAW_REFLECT(KrUITransformAnimation, "KRTOOLS.UI.KrUITransformAnimation")
    .Base<KrUIAnimator>()
    .Field("moveSpeed", &KrUITransformAnimation::moveSpeed)
    .Field("targetPositionOffset", &KrUITransformAnimation::targetPositionOffset)
    .Field("rotateSpeed", &KrUITransformAnimation::rotateSpeed)
    .Field("targetRotationOffset", &KrUITransformAnimation::targetRotationOffset)
    .Field("scaleSpeed", &KrUITransformAnimation::scaleSpeed)
    .Field("targetScaleOffset", &KrUITransformAnimation::targetScaleOffset);

IRONPAW_REFLECT(KrUIFillAnimation, "KRTOOLS.UI.KrUIFillAnimation")
    .Base<KrUIAnimator>()
    .Field("fillType", &KrUIFillAnimation::fillType)
    .Field("fillSpeed", &KrUIFillAnimation::fillSpeed)
    .Field("targetfilloffSet", &KrUIFillAnimation::targetfilloffSet);

IRONPAW_REFLECT(KrUITextCountingAnimation, "KRTOOLS.UI.KrUITextCountingAnimation")
    .Base<KrUIAnimator>()
    .Field("countSpeed", &KrUITextCountingAnimation::countSpeed)
    .Field("currentValue", &KrUITextCountingAnimation::currentValue)
    .Field("targetValue", &KrUITextCountingAnimation::targetValue)
    .Field("useWholeNumbers", &KrUITextCountingAnimation::useWholeNumbers)
    .Op("SetTargetValue", &KrUITextCountingAnimation::SetTargetValue);

IRONPAW_REFLECT(BarUI, "KRTOOLS.UI.BarUI")
    .Base<KrUIElement>()
    .Field("barFill", &BarUI::barFill)
    .Field("onValueChanged", &BarUI::onValueChanged)
    .Op("UpdateBarFill", &BarUI::UpdateBarFill)
    .Op("ShowBar", &BarUI::ShowBar);

}  // namespace KRTOOLS::UI
