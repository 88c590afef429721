/*
 * Plays the intro film over the menu and reports its end through one event. `PlayIntro` shows the
 * screen and starts the film, and `FinishIntro` undoes both and stores the seen flag. The screen's
 * own active state serves as the "showing" state, while `introBeforeMenu_` tells `MenuShown`
 * whether an intro accounts for the event.
 */
#include "game/levels/campaign.h"
#include "toolkit/data/prefs.h"

using namespace ironpaw;
using KRTOOLS::DataManagement::KrPrefs;

void MenuIntro::OnActivate() {
    if (onlyFirstStart && KrPrefs::LoadBool(seenKey)) return;
    PlayIntro();
}

void MenuIntro::PlayIntro() {
    SceneObject* screen = introScreen.Get();
    VideoPlayer* player = videoPlayer.Get();
    if (!screen || !player) {
        Log::Error("MenuIntro '" + Object().Name() + "': introScreen and videoPlayer must be set");
        return;
    }
    // The screen goes up and the flag is set before the event and the film start, so a film that
    // ends at once still passes the `IsShowing` check in `FinishIntro`.
    screen->SetActive(true);
    introBeforeMenu_ = true;
    onIntroStarted.Invoke();
    // From the start, also when the film was paused part way (Play alone would resume it).
    if (player->IsPlaying() || player->IsPaused()) player->Stop();
    player->Play();
}

void MenuIntro::MenuShown() {
    // An intro started before this showing raises the end itself, or has raised it already.
    const bool introRaisesIt = introBeforeMenu_;
    // The flag covers one showing only: if an intro began and ended before the menu appeared, this
    // call stays silent and the next one raises the event.
    introBeforeMenu_ = false;
    if (!introRaisesIt && !IsShowing()) onIntroFinished.Invoke();
}

bool MenuIntro::IsShowing() const {
    const SceneObject* screen = introScreen.Get();
    return screen && screen->ActiveSelf();
}

void MenuIntro::FinishIntro() {
    if (!IsShowing()) return;
    if (VideoPlayer* player = videoPlayer.Get()) player->Stop();
    // Hidden before the event is raised, so a listener that calls `FinishIntro` again returns at
    // the first check.
    introScreen.Get()->SetActive(false);
    KrPrefs::SaveBool(true, seenKey);
    KrPrefs::Save();
    onIntroFinished.Invoke();
}

IRONPAW_REFLECT(MenuIntro, "MenuIntro")
    .Field("introScreen", &MenuIntro::introScreen)
    .Field("videoPlayer", &MenuIntro::videoPlayer)
    .Field("seenKey", &MenuIntro::seenKey)
    .Field("onlyFirstStart", &MenuIntro::onlyFirstStart)
    .Field("onIntroStarted", &MenuIntro::onIntroStarted)
    .Field("onIntroFinished", &MenuIntro::onIntroFinished)
    .Op("MenuShown", &MenuIntro::MenuShown)
    .Op("PlayIntro", &MenuIntro::PlayIntro)
    .Op("FinishIntro", &MenuIntro::FinishIntro)
    .Op("SkipIntro", &MenuIntro::SkipIntro);
