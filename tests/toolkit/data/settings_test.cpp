// The settings screen and the music player against a fresh or partly filled store.

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "prefs/preference_store.h"
#include "toolkit/data/prefs.h"
#include "toolkit/data/settings.h"

using namespace ironpaw;
using KRTOOLS::Audio::KrMusicPlayer;
using KRTOOLS::DataManagement::KrPrefs;
using KRTOOLS::DataManagement::KrSettings;

namespace {

// Members are destroyed in reverse order, so the world goes while the store object still exists.
// The destructor's body runs earlier still, so by then the store is no longer the current one.
struct Fixture : ::testing::Test {
    PreferenceStore store;
    World world;
    Fixture() {
        // This comes before any component is created, since the settings component reads the store
        // as soon as it is added.
        store.MakeCurrent();
        AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent);
        world.CreateScene("Settings");
    }
    ~Fixture() override { PreferenceStore::ClearCurrent(); }

    // A holder with three children, one per option.
    SceneObject& Holder(const std::string& name) {
        auto& holder = world.CreateObject(name);
        for (int i = 0; i < 3; ++i)
            world.CreateObject(name + std::to_string(i), &holder);
        return holder;
    }
    // With no active child or with several the result is -2, which no expected index can equal.
    // Only a child's own flag is looked at, not that of its parents.
    static int OnlyActiveChild(const SceneObject& holder) {
        int active = -1, count = 0;
        for (size_t i = 0; i < holder.ChildCount(); ++i)
            if (holder.Child(i).ActiveSelf()) {
                active = static_cast<int>(i);
                ++count;
            }
        return count == 1 ? active : -2;
    }
};

}  // namespace

TEST_F(Fixture, FreshStoreKeepsDefaultsAndEachKeyIsReadAlone) {
    auto& s = world.CreateObject("S").AddComponent<KrSettings>();
    EXPECT_EQ(s.graphicsLevel, 2);
    EXPECT_TRUE(s.enableShadows);
    EXPECT_EQ(s.controlsType, 0);
    EXPECT_TRUE(s.enableSound);
    EXPECT_TRUE(s.enableMusic);
    EXPECT_TRUE(KrMusicPlayer::EnableMusic());
    EXPECT_EQ(world.Settings().masterVolume, 1.0f);

    // Only the shadows key exists after this, so the load must change that one field and leave the
    // others as they are.
    KrPrefs::SaveBool(false, KrKeys::ENABLE_SHADOWS_KEY);
    s.enableMusic = true;
    s.LoadSettingData();
    EXPECT_FALSE(s.enableShadows);
    EXPECT_TRUE(s.enableMusic) << "the music setting is read only when its own key exists";
    EXPECT_FALSE(world.Settings().shadows) << "applied to the engine";
}

TEST_F(Fixture, EachSettingTravelsUnderItsOwnKey) {
    // Every round moves one flag away from its default, and the two integers differ from each other
    // and from their defaults, so a value stored or read under another setting's key shows.
    struct Round {
        bool shadows, sound, music;
    };
    for (Round r : {Round{false, true, true}, Round{true, false, true}, Round{true, true, false}}) {
        // Without this, the component created next would start from the values stored in the round
        // before.
        store.DeleteAll();
        auto& s = world.CreateObject("S").AddComponent<KrSettings>();
        s.graphicsLevel = 1;
        s.controlsType = 2;
        s.enableShadows = r.shadows;
        s.enableSound = r.sound;
        s.enableMusic = r.music;
        s.SaveSettingsData();
        EXPECT_EQ(store.GetInt("InTEgeRgraphicsLEveLInTEgeR"), 1);
        EXPECT_EQ(store.GetInt("InTEgeRcontrolsTypeInTEgeR"), 2);
        // The fallback of -1 tells a key that is missing from a flag stored as 0.
        EXPECT_EQ(store.GetInt("bOOluseSHadOWSbOOl", -1), r.shadows ? 1 : 0);
        EXPECT_EQ(store.GetInt("bOOluseSOunDbOOl", -1), r.sound ? 1 : 0);
        EXPECT_EQ(store.GetInt("bOOlusEMUsIcbOOl", -1), r.music ? 1 : 0);
        EXPECT_EQ(world.Settings().qualityLevel, 1);
        EXPECT_EQ(world.Settings().shadows, r.shadows);
        EXPECT_EQ(world.Settings().masterVolume, r.sound ? 1.0f : 0.0f);

        // A settings component made later (the next scene's) applies what is stored at once.
        world.Settings().qualityLevel = 0;
        world.Settings().shadows = !r.shadows;
        // Sound maps to a volume of 1 or 0, so 0.5 can match neither outcome and an unapplied
        // setting shows. The two lines above are likewise set to values the round does not expect.
        world.Settings().masterVolume = 0.5f;
        auto& loaded = world.CreateObject("Loaded").AddComponent<KrSettings>();
        EXPECT_EQ(world.Settings().qualityLevel, 1);
        EXPECT_EQ(world.Settings().shadows, r.shadows);
        EXPECT_EQ(world.Settings().masterVolume, r.sound ? 1.0f : 0.0f);
        EXPECT_EQ(loaded.graphicsLevel, 1);
        EXPECT_EQ(loaded.controlsType, 2);
        EXPECT_EQ(loaded.enableShadows, r.shadows);
        EXPECT_EQ(loaded.enableSound, r.sound);
        EXPECT_EQ(loaded.enableMusic, r.music);
    }
}

TEST_F(Fixture, LevelsWrapToTheOtherEndAndClampWithTheirHolder) {
    auto& s = world.CreateObject("S").AddComponent<KrSettings>();
    s.SetGraphicsLevel(7);
    EXPECT_EQ(s.graphicsLevel, 2) << "without the holder nothing changes";
    // The level was already 2, the value that 7 would be clamped to, so the call is repeated from
    // 1 to show that nothing is changed.
    s.graphicsLevel = 1;
    s.SetGraphicsLevel(7);
    EXPECT_EQ(s.graphicsLevel, 1);
    // The number of children sets the range: three children allow levels 0 to 2, so 7 becomes 2.
    auto& holder = Holder("Graphics");
    s.graphicsSettings = Ref<SceneObject>(holder);
    s.SetGraphicsLevel(7);
    EXPECT_EQ(s.graphicsLevel, 2);
    EXPECT_EQ(OnlyActiveChild(holder), 2);
    struct Step {
        int from, by;
        bool up;
        int to;
    };
    // A step past an end lands on the opposite end and is not carried over: 2 + 1 gives 0, 0 - 1
    // gives 2, and 1 + 4 = 5 gives 0, where a remainder by 3 would give 2. The last step stays in
    // range.
    for (Step st : {Step{2, 1, true, 0}, Step{0, 1, false, 2}, Step{1, 4, true, 0}, Step{1, 1, true, 2}}) {
        s.graphicsLevel = st.from;
        if (st.up)
            s.IncreaseGraphicsLevel(st.by);
        else
            s.DecreaseGraphicsLevel(st.by);
        EXPECT_EQ(s.graphicsLevel, st.to) << st.from << (st.up ? " + " : " - ") << st.by;
        EXPECT_EQ(OnlyActiveChild(holder), st.to);
    }
    auto& controls = Holder("Controls");
    s.controlSettings = Ref<SceneObject>(controls);
    // The control type follows the same wrapping rule with a holder of its own.
    s.controlsType = 0;
    s.DecreaseControlType(1);
    EXPECT_EQ(s.controlsType, 2);
    EXPECT_EQ(OnlyActiveChild(controls), 2);
}

TEST_F(Fixture, SoundOffMakesTheMusicToggleOffAndLocked) {
    auto& s = world.CreateObject("S").AddComponent<KrSettings>();
    auto& music = world.CreateObject("Music").AddComponent<ui::Toggle>();
    s.musicToggle = Ref<ui::Toggle>(music);
    // The music flag itself stays on while the toggle shows off, which is why turning the sound
    // back on brings the toggle back without touching the music setting.
    s.enableSound = false;
    s.enableMusic = true;
    s.SyncUI();
    EXPECT_FALSE(music.IsOn());
    EXPECT_FALSE(music.interactable);
    s.UseSound(true);
    EXPECT_TRUE(music.IsOn());
    EXPECT_TRUE(music.interactable);
}

TEST_F(Fixture, MusicPlayerObeysTheStoredFlagAndNeedsAClip) {
    auto& o = world.CreateObject("Player");
    auto& source = o.AddComponent<AudioSource>();
    // With automatic playback off, PlayMusic is the only thing here that can start the source.
    source.playOnAwake = false;
    auto& player = o.AddComponent<KrMusicPlayer>();
    player.musicAudioSource = Ref<AudioSource>(source);
    player.PlayMusic();
    EXPECT_FALSE(player.IsPlaying()) << "no clip: nothing changes";
    // One channel of 44100 samples at 44100 per second makes a clip of one second.
    player.musicClip = AudioClip::FromSamples(std::vector<float>(44100, 0.1f), 1, 44100, "tone");
    player.PlayMusic();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.IsLooping());
    // The flag is changed in the store while the music is playing. The next call reads it again
    // and stops the playback instead of starting it.
    KrPrefs::SaveBool(false, KrKeys::ENABLE_MUSIC_KEY);
    player.PlayMusic();
    EXPECT_FALSE(player.IsPlaying());
}
