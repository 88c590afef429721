#pragma once
// The settings screen (graphics level, shadows, controls type, sound, music) and the background
// music player that obeys the stored music setting.

#include <memory>

#include "audio/audio.h"
#include "runtime/runtime.h"
#include "ui/controls.h"

namespace KRTOOLS::Audio {

class KrMusicPlayer : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::AudioSource> musicAudioSource;
    std::shared_ptr<ironpaw::AudioClip> musicClip;
    float volume = 1.0f;
    bool loop = true;
    bool playOnActivation = false;

    bool IsPlaying() const;
    bool IsLooping() const;
    /// The stored music setting: the flag "usEMUsIc" when it exists, else true.
    static bool EnableMusic();

    void OnActivate() override;
    void PlayMusic();
    void StopMusic();
    /// Applied at the next PlayMusic.
    void SetProperties(float newVolume, bool newLoop, bool newPlayOnActivation,
                       std::shared_ptr<ironpaw::AudioClip> clip);
};

}  // namespace KRTOOLS::Audio

namespace KRTOOLS::DataManagement {

class KrSettings : public ironpaw::Component {
public:
    ironpaw::Ref<ironpaw::ui::Toggle> soundToggle;
    ironpaw::Ref<ironpaw::ui::Toggle> musicToggle;
    ironpaw::Ref<ironpaw::ui::Toggle> shadowToggle;
    /// One child per graphics level; only the current level's child is active.
    ironpaw::Ref<ironpaw::SceneObject> graphicsSettings;
    /// One child per controls type; only the current type's child is active.
    ironpaw::Ref<ironpaw::SceneObject> controlSettings;
    int graphicsLevel = 2;
    bool enableShadows = true;
    int controlsType = 0;
    bool enableMusic = true;
    bool enableSound = true;

    void OnCreate() override { LoadSettingData(); }
    void OnActivate() override { LoadSettingData(); }
    void LoadSettingData();
    void SaveSettingsData();
    void SyncData();
    void SyncUI();
    void UseShadows(bool active) { enableShadows = active; }
    void UseMusic(bool active) { enableMusic = active; }
    void UseSound(bool active);
    void SetGraphicsLevel(int level);
    void IncreaseGraphicsLevel(int increment);
    void DecreaseGraphicsLevel(int decrement);
    void SetControlsType(int type);
    void IncreaseControlType(int increment);
    void DecreaseControlType(int decrement);
};

}  // namespace KRTOOLS::DataManagement
