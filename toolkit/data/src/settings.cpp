/*
 * Plays background music through an audio source and keeps the player's options for sound, music,
 * shadows, graphics level and control type. Options go from KrPrefs into the KrSettings fields,
 * then to the engine by SyncData and to the widgets by SyncUI; SaveSettingsData writes them back.
 * KrMusicPlayer reads the music switch from KrPrefs, not from KrSettings, so a new choice has to
 * be saved before PlayMusic can obey it. The setters change only fields and widgets; the engine
 * follows at the next SyncData.
 */
#include "toolkit/data/settings.h"

#include "toolkit/data/prefs.h"

using namespace ironpaw;

namespace KRTOOLS::Audio {

bool KrMusicPlayer::IsPlaying() const {
    AudioSource* s = musicAudioSource.Get();
    return s && s->IsPlaying();
}

bool KrMusicPlayer::IsLooping() const {
    AudioSource* s = musicAudioSource.Get();
    return s && s->loop;
}

// Read from KrPrefs at each call, so a saved change counts from the next PlayMusic. With no stored
// key, music counts as on.
bool KrMusicPlayer::EnableMusic() {
    using KRTOOLS::DataManagement::KrPrefs;
    return KrPrefs::HasBool(KrKeys::ENABLE_MUSIC_KEY) ? KrPrefs::LoadBool(KrKeys::ENABLE_MUSIC_KEY) : true;
}

void KrMusicPlayer::OnActivate() {
    if (AudioSource* s = musicAudioSource.Get()) s->playOnAwake = playOnActivation;
    if (playOnActivation) PlayMusic();
}

void KrMusicPlayer::PlayMusic() {
    // Checked before the clip, so switching music off stops the source even when this player has
    // no clip. This lets SyncData call PlayMusic for both outcomes, start or stop.
    if (!EnableMusic()) {
        StopMusic();
        return;
    }
    if (!musicClip) return;
    AudioSource* s = musicAudioSource.Get();
    if (!s) {
        Log::Error("KrMusicPlayer on '" + Object().Name() + "' has no audio source");
        return;
    }
    // A source that is already playing is stopped and started again, even if no value has changed.
    StopMusic();
    s->clip = musicClip;
    s->playOnAwake = playOnActivation;
    s->volume = volume;
    s->loop = loop;
    s->Play();
}

void KrMusicPlayer::StopMusic() {
    AudioSource* s = musicAudioSource.Get();
    if (s && s->IsPlaying()) s->Stop();
}

// Stores the values only; a source that is playing keeps its old ones until the next PlayMusic.
void KrMusicPlayer::SetProperties(float newVolume, bool newLoop, bool newPlayOnActivation,
                                  std::shared_ptr<AudioClip> clip) {
    volume = newVolume;
    loop = newLoop;
    playOnActivation = newPlayOnActivation;
    musicClip = std::move(clip);
}

IRONPAW_REFLECT(KrMusicPlayer, "KRTOOLS.Audio.KrMusicPlayer")
    .Field("musicAudioSource", &KrMusicPlayer::musicAudioSource)
    .Field("musicClip", &KrMusicPlayer::musicClip)
    .Field("volume", &KrMusicPlayer::volume)
    .Field("loop", &KrMusicPlayer::loop)
    .Field("playOnActivation", &KrMusicPlayer::playOnActivation)
    .Op("PlayMusic", &KrMusicPlayer::PlayMusic)
    .Op("StopMusic", &KrMusicPlayer::StopMusic);

}  // namespace KRTOOLS::Audio

namespace KRTOOLS::DataManagement {

// Each key is tested first, so an option with no stored value keeps what its field already holds:
// with only a graphics level of 2 stored, graphicsLevel becomes 2 and the other four stay. The
// widgets wait for SyncUI.
void KrSettings::LoadSettingData() {
    if (KrPrefs::HasBool(KrKeys::ENABLE_SHADOWS_KEY))
        enableShadows = KrPrefs::LoadBool(KrKeys::ENABLE_SHADOWS_KEY);
    if (KrPrefs::HasInt(KrKeys::GRAPHICS_LEVEL_KEY))
        graphicsLevel = KrPrefs::LoadInt(KrKeys::GRAPHICS_LEVEL_KEY);
    if (KrPrefs::HasInt(KrKeys::CONTROLS_TYPE_KEY))
        controlsType = KrPrefs::LoadInt(KrKeys::CONTROLS_TYPE_KEY);
    if (KrPrefs::HasBool(KrKeys::ENABLE_SOUND_KEY)) enableSound = KrPrefs::LoadBool(KrKeys::ENABLE_SOUND_KEY);
    if (KrPrefs::HasBool(KrKeys::ENABLE_MUSIC_KEY)) enableMusic = KrPrefs::LoadBool(KrKeys::ENABLE_MUSIC_KEY);
    SyncData();
}

void KrSettings::SaveSettingsData() {
    KrPrefs::SaveBool(enableShadows, KrKeys::ENABLE_SHADOWS_KEY);
    KrPrefs::SaveInt(graphicsLevel, KrKeys::GRAPHICS_LEVEL_KEY);
    KrPrefs::SaveInt(controlsType, KrKeys::CONTROLS_TYPE_KEY);
    KrPrefs::SaveBool(enableSound, KrKeys::ENABLE_SOUND_KEY);
    KrPrefs::SaveBool(enableMusic, KrKeys::ENABLE_MUSIC_KEY);
    // Must follow the writes: SyncData calls PlayMusic, which reads the music switch back from
    // KrPrefs and would otherwise act on the old choice.
    SyncData();
}

void KrSettings::SyncData() {
    EngineSettings& settings = GetWorld().Settings();
    settings.qualityLevel = graphicsLevel;
    settings.shadows = enableShadows;
    // Sound off mutes through the master volume and leaves enableMusic as it is, so the music
    // choice returns with the sound.
    settings.masterVolume = enableSound ? 1.0f : 0.0f;
    if (auto* player = GetWorld().FindFirstObjectByType<KRTOOLS::Audio::KrMusicPlayer>()) player->PlayMusic();
}

// The toggles show the settings without raising their change events: the screen binds those events
// to UseSound and UseMusic, and showing the music toggle off while the sound is off must not turn
// the player's music choice off with it.
void KrSettings::SyncUI() {
    if (ui::Toggle* t = soundToggle.Get()) t->SetIsOnWithoutNotify(enableSound);
    if (ui::Toggle* t = musicToggle.Get()) {
        t->SetIsOnWithoutNotify(enableSound && enableMusic);
        t->SetInteractable(enableSound);
    }
    if (ui::Toggle* t = shadowToggle.Get()) t->SetIsOnWithoutNotify(enableShadows);
    // Passing the fields through their own setters clamps them to 0..2 and shows the matching
    // child.
    SetGraphicsLevel(graphicsLevel);
    SetControlsType(controlsType);
}

void KrSettings::UseSound(bool active) {
    enableSound = active;
    ui::Toggle* t = musicToggle.Get();
    if (!t) {
        Log::Error("KrSettings.UseSound needs the music toggle");
        return;
    }
    t->SetInteractable(active);
    t->SetIsOnWithoutNotify(enableSound && enableMusic);
}

namespace {
// Shows the child at `index` of `holder` alone.
void ShowOnly(SceneObject& holder, int index) {
    // All children go off first, so an index beyond the list leaves none visible: with two
    // children, option 2 hides both and logs the error.
    for (size_t i = 0; i < holder.ChildCount(); ++i)
        holder.Child(i).SetActive(false);
    if (index >= 0 && static_cast<size_t>(index) < holder.ChildCount())
        holder.Child(index).SetActive(true);
    else
        Log::Error("The settings screen has no child for option " + std::to_string(index));
}
// The wrap is a reset to the other end, not a modulo.
int Wrap(int v) {
    // From 2, a step of 1 gives 3 and lands on 0; from 0, a step back gives -1 and lands on 2.
    // From 1, a step of 4 gives 5 and also lands on 0, where a modulo would give 2.
    return v < 0 ? 2 : (v >= 3 ? 0 : v);
}
}  // namespace

// Clamps rather than wraps, so 5 becomes 2; the step methods wrap before they call it. Without a
// holder the level stays unchanged.
void KrSettings::SetGraphicsLevel(int level) {
    SceneObject* holder = graphicsSettings.Get();
    if (!holder) return;
    graphicsLevel = Mathf::Clamp(level, 0, 2);
    ShowOnly(*holder, graphicsLevel);
}

void KrSettings::IncreaseGraphicsLevel(int increment) {
    SetGraphicsLevel(Wrap(graphicsLevel + increment));
}
void KrSettings::DecreaseGraphicsLevel(int decrement) {
    SetGraphicsLevel(Wrap(graphicsLevel - decrement));
}

// Follows the same rules as SetGraphicsLevel, but SyncData passes no control type to the engine;
// SaveSettingsData stores it.
void KrSettings::SetControlsType(int type) {
    SceneObject* holder = controlSettings.Get();
    if (!holder) return;
    controlsType = Mathf::Clamp(type, 0, 2);
    ShowOnly(*holder, controlsType);
}

void KrSettings::IncreaseControlType(int increment) {
    SetControlsType(Wrap(controlsType + increment));
}
void KrSettings::DecreaseControlType(int decrement) {
    SetControlsType(Wrap(controlsType - decrement));
}

IRONPAW_REFLECT(KrSettings, "KRTOOLS.DataManagement.KrSettings")
    .Field("soundToggle", &KrSettings::soundToggle)
    .Field("musicToggle", &KrSettings::musicToggle)
    .Field("shadowToggle", &KrSettings::shadowToggle)
    .Field("graphicsSettings", &KrSettings::graphicsSettings)
    .Field("controlSettings", &KrSettings::controlSettings)
    .Field("graphicsLevel", &KrSettings::graphicsLevel)
    .Field("enableShadows", &KrSettings::enableShadows)
    .Field("controlsType", &KrSettings::controlsType)
    .Field("enableMusic", &KrSettings::enableMusic)
    .Field("enableSound", &KrSettings::enableSound)
    .Op("LoadSettingData", &KrSettings::LoadSettingData)
    .Op("SaveSettingsData", &KrSettings::SaveSettingsData)
    .Op("SyncData", &KrSettings::SyncData)
    .Op("SyncUI", &KrSettings::SyncUI)
    .Op("UseShadows", &KrSettings::UseShadows)
    .Op("UseMusic", &KrSettings::UseMusic)
    .Op("UseSound", &KrSettings::UseSound)
    .Op("SetGraphicsLevel", &KrSettings::SetGraphicsLevel)
    .Op("IncreaseGraphicsLevel", &KrSettings::IncreaseGraphicsLevel)
    .Op("DecreaseGraphicsLevel", &KrSettings::DecreaseGraphicsLevel)
    .Op("SetControlsType", &KrSettings::SetControlsType)
    .Op("IncreaseControlType", &KrSettings::IncreaseControlType)
    .Op("DecreaseControlType", &KrSettings::DecreaseControlType);

}  // namespace KRTOOLS::DataManagement
