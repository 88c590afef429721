#pragma once
// Animated UI elements. A `KrUIAnimator` advances once per frame while it plays: each animation
// keeps a blend factor per value that grows by rate x frame time, and sets the value to a blend
// toward its target by that factor (clamped to 0..1, so the target is reached exactly when the
// factor reaches 1). Frame time is real time by default, so menus animate while the game is paused.
//
// - `KrUITransformAnimation`: anchored position, local rotation and scale toward the pose at
//   creation plus authored offsets.
// - `KrUIFillAnimation`: an image's fill amount or a slider's value from its start toward start
//   plus an offset.
// - `KrUITextCountingAnimation`: a number in a text toward a target (a coin reward counting up).
// - `BarUI`: a plain fill bar.
//
// Completion raises `onAnimationFinished`; with `Hold` the animation then stands still at its
// target (paused, `Resume` plays again), with `Loop` it returns to its original state and idles
// (the counter, which has no original state, keeps playing). `speed` multiplies every rate; a
// reversal (`reverse`, or `autoReverse` at each completion) negates it, which runs the blend
// factors back toward 0.

#include <cstdint>

#include "runtime/runtime.h"
#include "toolkit/ui/ui_element.h"
#include "ui/controls.h"
#include "ui/elements.h"

namespace KRTOOLS::UI {

enum class UIAnimationWrapMode : int32_t { Hold = 0, Loop = 1 };
enum class FillType : int32_t { Image = 0, Slider = 1 };

class KrUIAnimator : public KrUIElement {
public:
    /// Playback factor; negated by a reversal, 0 while held or paused.
    float speed = 1;
    UIAnimationWrapMode wrapMode = UIAnimationWrapMode::Hold;
    /// Start by itself `timeToStart` seconds after each activation.
    bool playOnActivation = true;
    float timeToStart = 0;
    /// Frame time and start delay in real time (the default) instead of game time.
    bool useUnscaledTimeScale = true;
    /// Request a reversal at each completion.
    bool autoReverse = false;
    /// A pending reversal, taken by the next frame of play.
    bool reverse = false;
    /// Keep the animated state when deactivated.
    bool applyRootMotion = false;
    ironpaw::EventList<> onAnimationStart;
    ironpaw::EventList<> onAnimationFinished;
    ironpaw::EventList<> onAnimationPaused;
    ironpaw::EventList<> onAnimationResumed;

    bool shouldPlay() const { return shouldPlay_; }
    bool isPlaying() const { return isPlaying_; }
    /// This frame's time step, real or scaled.
    float DeltaTime() const { return deltaTime; }

    void Initialize() override;
    void Play();
    /// Plays after `delay` seconds (real or game time, as `useUnscaledTimeScale` says).
    void Play(float delay);
    void Pause();
    void Resume();
    void Stop();
    virtual void ResetProcessedData();

    void OnActivate() override;
    void OnDeactivate() override;
    void OnUpdate() override;

protected:
    virtual void SetSpeedValues();
    virtual void UpdateTargetValues() {}
    virtual void UpdateDifferenceValues() {}
    virtual void UpdateCurrentValues() {}
    virtual void HandleAnimationCompletion() {}
    /// The shared completion step, for a subclass whose differences are within its thresholds.
    void Complete();

    float originalSpeed = 1;
    ironpaw::Vector3 originalPosition;
    ironpaw::Quaternion originalRotation;
    ironpaw::Vector3 originalScale{1, 1, 1};
    float deltaTime = 0;

private:
    ironpaw::Sequence StartAfter(float delay);
    bool shouldPlay_ = false;
    bool isPlaying_ = false;
};

class KrUITransformAnimation : public KrUIAnimator {
public:
    float moveSpeed = 1;
    /// Added to the anchored position at creation.
    ironpaw::Vector3 targetPositionOffset;
    float rotateSpeed = 1;
    /// Euler degrees added to the rotation at creation.
    ironpaw::Vector3 targetRotationOffset;
    float scaleSpeed = 1;
    /// Added to the scale at creation.
    ironpaw::Vector3 targetScaleOffset;

    void Initialize() override;
    void ResetProcessedData() override;

protected:
    void UpdateTargetValues() override;
    void UpdateDifferenceValues() override;
    void UpdateCurrentValues() override;
    void HandleAnimationCompletion() override;

    float origianlMoveSpeed = 1, origianlRotationSpeed = 1, origianlScaleSpeed = 1;
    ironpaw::Vector3 targetPosition;
    ironpaw::Quaternion targetRotation;
    ironpaw::Vector3 targetScale;
    float positionDifference = 0, rotationDifference = 0, scaleDifference = 0;
    float moveTime = 0, rotateTime = 0, scaleTime = 0;
};

class KrUIFillAnimation : public KrUIAnimator {
public:
    FillType fillType = FillType::Image;
    float fillSpeed = 0;
    /// Added to the start value.
    float targetfilloffSet = 0;

    void Initialize() override;
    void ResetProcessedData() override;
    float TargetFill() const { return targetFill; }

protected:
    void UpdateTargetValues() override;
    void UpdateDifferenceValues() override;
    void UpdateCurrentValues() override;
    void HandleAnimationCompletion() override;

    float originalFillSpeed = 0;
    float origianlFill = 0;
    float targetFill = 0;
    float fillDifference = 0;
    float fillTime = 0;
    ironpaw::Ref<ironpaw::ui::Image> fillImage;
    ironpaw::Ref<ironpaw::ui::Slider> fillSlider;

private:
    float Shown() const;
    void Show(float value);
};

class KrUITextCountingAnimation : public KrUIAnimator {
public:
    float countSpeed = 0;
    /// The number shown: the authored start, then run time.
    float currentValue = 0;
    /// The number to reach; other components may set it before playing.
    float targetValue = 0;
    /// Round the shown number (a tie to the even neighbour).
    bool useWholeNumbers = false;

    void Initialize() override;
    /// The counter keeps its number: nothing to reset.
    void ResetProcessedData() override {}
    void OnDeactivate() override {}
    void SetTargetValue(float value) { targetValue = value; }

protected:
    void UpdateDifferenceValues() override;
    void UpdateCurrentValues() override;
    void HandleAnimationCompletion() override;

    ironpaw::Ref<ironpaw::ui::Text> text;
    float valueDifference = 0;
    float countTime = 0;
};

/// A plain fill bar.
class BarUI : public KrUIElement {
public:
    ironpaw::Ref<ironpaw::ui::Image> barFill;
    ironpaw::EventList<> onValueChanged;

    virtual void UpdateBarFill(float fillAmount);
    /// Shows or hides the first child of this element.
    void ShowBar(bool active);
};

}  // namespace KRTOOLS::UI
