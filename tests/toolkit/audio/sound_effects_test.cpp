// Sound effects: one-shots raised by event lists, button taps and animation states; the authored
// wiring of the real bodies, enemies and items; and the menu's settings switches over the mixer.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "audio/audio.h"
#include "input/input.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "toolkit/audio/sound_effects.h"
#include "toolkit/body/body.h"
#include "toolkit/data/prefs.h"
#include "toolkit/data/settings.h"
#include "toolkit/interaction/interaction.h"
#include "ui/controls.h"

namespace {

using namespace ironpaw;
using KRTOOLS::Audio::KrClickSounds;
using KRTOOLS::Audio::KrMusicPlayer;
using KRTOOLS::Audio::KrSoundEffect;
using KRTOOLS::Audio::PlaySound;
using KRTOOLS::DataManagement::KrPrefs;
using KRTOOLS::DataManagement::KrSettings;

constexpr float kFrame = 1.0f / 60;

// Makes a mono sine of amplitude 0.5 at 8000 samples a second, so 0.3 s is 2400 samples and the
// clip ends at a known time. The phase moves 0.3 radians a sample, about 382 Hz. `name` matters:
// `Sounding` finds one-shots by it.
std::shared_ptr<AudioClip> Tone(float seconds, const std::string& name) {
    const int rate = 8000;
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.5f * std::sin(static_cast<float>(i) * 0.3f);
    return AudioClip::FromSamples(std::move(s), 1, rate, name);
}

class SoundTest : public ::testing::Test {
protected:
    // Runs once the store, the world and the scene exist and before the test body, so the silent
    // device, the current store and the data folder are in place for whatever the test plays or
    // loads.
    SoundTest() {
        AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent);
        store.MakeCurrent();
        // The menu's game data owner writes its save file into the data folder: a fresh one of the test's
        // (left behind: the world writes into it as it goes, after this fixture's destructor).
        std::filesystem::remove_all(dataDir);
        Application::SetDataFolder(dataDir.string());
    }
    // The device choice, the current store and the listener volume are static and would leak into
    // the next test. This body runs before the members are destroyed, so the store stops being
    // current while it still exists.
    ~SoundTest() override {
        PreferenceStore::ClearCurrent();
        AudioSystem::SetDeviceChoice(AudioDeviceChoice::Default);
        AudioListener::SetVolume(1);
    }
    // Ticks until the summed time reaches `seconds`, so a part of a frame costs a whole one: 0.1 s
    // takes at least six ticks.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += kFrame)
            world.Tick(kFrame);
    }
    // One-shots of the clip named `clip` (or loaded from `clip`.wav) sounding now.
    int Sounding(const std::string& clip) const {
        // Relies on a one-shot living on an object named "Sound " plus its clip's name; a source
        // that has stopped does not count, even if its object is still there.
        int n = 0;
        for (AudioSource* s : world.FindObjectsByType<AudioSource>())
            n += s->IsPlaying() && s->Object().Name() == "Sound " + clip;
        return n;
    }
    // The loudest sample of the next `seconds` of output.
    float Peak(float seconds) {
        // The buffer holds two channels of interleaved floats, so 0.5 s at 48000 frames a second
        // is 48000 floats, and `Render` is given half that number, 24000 frames.
        std::vector<float> out(static_cast<size_t>(2 * seconds * 48000));
        EXPECT_TRUE(world.GetSystem<AudioSystem>().Render(out.data(), static_cast<int>(out.size() / 2)));
        float peak = 0;
        for (float v : out)
            peak = std::max(peak, std::abs(v));
        return peak;
    }

    // The test name and the process id keep tests that run side by side out of each other's
    // folders.
    std::filesystem::path dataDir =
        std::filesystem::temp_directory_path() /
        ("ironpaw_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
         std::to_string(::getpid()));
    // Declared before `world`, so it is destroyed after it.
    PreferenceStore store;
    World world;
    Scene& scene = world.CreateScene("Sounds");
};

TEST_F(SoundTest, AnEffectIsAOneShotThatOverlapsAndOutlivesItsSource) {
    auto& holder = world.CreateObject("Coin");
    auto& effect = holder.AddComponent<KrSoundEffect>();
    effect.clip = Tone(0.3f, "chime");
    effect.Play();
    effect.Play();
    EXPECT_EQ(Sounding("chime"), 2) << "two plays overlap";
    // `effect` dies with its holder here, so from now on the sounds can be watched only through
    // the world.
    world.DestroyImmediate(holder);
    Run(0.1f);
    EXPECT_EQ(Sounding("chime"), 2) << "the sound goes on after the object that raised it";
    // 0.5 s have now passed since the two plays, more than the 0.3 s of the clip, so both must
    // have ended and their sources be gone.
    Run(0.4f);
    EXPECT_EQ(Sounding("chime"), 0);
    EXPECT_TRUE(world.FindObjectsByType<AudioSource>().empty()) << "finished one-shots remove themselves";

    auto& hidden = world.CreateObject("Hidden");
    auto& quiet = hidden.AddComponent<KrSoundEffect>();
    quiet.clip = Tone(0.3f, "quiet");
    hidden.SetActive(false);
    quiet.Play();
    EXPECT_EQ(Sounding("quiet"), 0) << "an inactive effect plays nothing";

    auto& blast = world.CreateObject("Blast");
    // The object is switched off before the component is added, so clip and flag are set by the
    // time `SetActive(true)` activates the effect.
    blast.SetActive(false);
    auto& boom = blast.AddComponent<KrSoundEffect>();
    boom.clip = Tone(0.3f, "boom");
    boom.playOnActivation = true;
    blast.SetActive(true);
    EXPECT_EQ(Sounding("boom"), 1);
}

TEST_F(SoundTest, ClickSoundsHearEveryButtonUnderneathUntilDeactivated) {
    auto& canvas = world.CreateObject("Canvas");
    auto& open = world.CreateObject("Open", &canvas).AddComponent<ui::Button>();
    auto& panel = world.CreateObject("Panel", &canvas);
    panel.SetActive(false);
    auto& save = world.CreateObject("Save", &panel).AddComponent<ui::Button>();
    auto& sounds = canvas.AddComponent<KrClickSounds>();
    sounds.clip = Tone(0.2f, "tap");
    // The component was added to an active canvas, before it had a clip. Switching the canvas off
    // and on activates it again with the clip set and the panel still hidden.
    canvas.SetActive(false);
    canvas.SetActive(true);
    open.onClick.Invoke();
    panel.SetActive(true);
    save.onClick.Invoke();
    EXPECT_EQ(Sounding("tap"), 2) << "the button of a panel hidden at activation is heard too";
    // Longer than the 0.2 s tap, so the counts below start from zero.
    Run(0.3f);
    canvas.SetActive(false);
    canvas.SetActive(true);
    canvas.SetActive(false);
    open.onClick.Invoke();
    EXPECT_EQ(Sounding("tap"), 0) << "nothing is heard while deactivated, nor twice after reactivation";
    // One click must give one sound even after several activations; listeners left over from an
    // earlier one would raise the count.
    canvas.SetActive(true);
    open.onClick.Invoke();
    EXPECT_EQ(Sounding("tap"), 1);
}

// Calls the action by hand, without a running state machine. The world is not ticked between the
// updates, so no step ends and `Sounding` is a running total of the steps so far.
TEST_F(SoundTest, AStateActionStepsEvenlyThroughEachLoopAndOnEntry) {
    auto& body = world.CreateObject("Robot");
    auto& animator = body.AddComponent<Animator>();
    KRTOOLS::Gameplay::FSM::StateMachineBehaviourController walk;
    KRTOOLS::Gameplay::FSM::StateMachineBehaviourController run;
    PlaySound steps;
    steps.clip = Tone(0.05f, "step");
    steps.timesPerLoop = 2;
    AnimatorStateInfo info;
    // `info` is shared by both controllers, hash included, so the controller alone tells `walk`
    // from `run`.
    info.fullPathHash = 7;
    int heard = 0;
    auto update = [&](KRTOOLS::Gameplay::FSM::StateMachineBehaviourController& c, float t) {
        info.normalizedTime = t;
        steps.PerformAction(c, animator, info, 0);
        heard = Sounding("step");
    };
    // Two steps per loop: at 0, 0.5, 1.0, 1.5 of the state, each once however many updates pass.
    std::vector<int> expected{1, 1, 1, 2, 2, 3, 3, 4};
    // With two steps a loop the total is the whole part of 2t, plus one for the step at 0. At 0.49
    // that is 0.98, still one step; at 0.5 it is 1, the second; at 1.55 it is 3.1, the fourth.
    std::vector<float> times{0, 0.1f, 0.49f, 0.5f, 0.9f, 1.0f, 1.2f, 1.55f};
    for (size_t i = 0; i < times.size(); ++i) {
        update(walk, times[i]);
        EXPECT_EQ(heard, expected[i]) << "at normalized time " << times[i];
    }
    // Four steps from `walk` plus the first of `run`, which has not been updated before.
    update(run, 0.2f);
    EXPECT_EQ(heard, 5) << "another behaviour (another state or body) keeps its own count";
    // Ending the state drops the count of `walk`. Were it kept, 0.1 would lie behind the steps
    // already played and stay silent.
    steps.OnActionEnded(walk, animator, info, 0);
    update(walk, 0.1f);
    EXPECT_EQ(heard, 6) << "a state entered again starts with a step";

    // Lets the 0.05 s steps run out, so that the next two counts start from zero.
    Run(0.2f);
    steps.timesPerLoop = 0;
    update(walk, 3.0f);
    EXPECT_EQ(Sounding("step"), 0) << "no steps in updates with timesPerLoop 0";
    steps.OnActionStarted(walk, animator, info, 0);
    EXPECT_EQ(Sounding("step"), 1) << "the state's start always plays";
}

// ---- The real assets ----

class AuthoredSoundTest : public SoundTest {
protected:
    AuthoredSoundTest() { world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets"); }
    SceneObject& Make(const std::string& templatePath) {
        auto original = world.Assets().LoadTemplate(templatePath);
        EXPECT_TRUE(original) << templatePath;
        SceneObject* made = world.Instantiate(*original, Vector3{0, 0, 0}, Quaternion::Identity());
        EXPECT_TRUE(made) << templatePath;
        return *made;
    }
    // Moves the staged roots into a new scene and makes that scene the active one. If the file
    // cannot be loaded, no scene is created; load errors that leave it readable are reported one
    // by one.
    void LoadScene(const std::string& path) {
        StagedObjects staged;
        std::vector<LoadError> errors;
        ASSERT_TRUE(world.Assets().LoadSceneObjects(path, staged, errors));
        for (auto& e : errors)
            ADD_FAILURE() << e.ToString();
        Scene& loaded = world.CreateScene(path);
        for (auto& root : staged.roots)
            world.AdoptRoot(std::move(root), loaded);
        world.SetActiveScene(loaded);
    }
};

TEST_F(AuthoredSoundTest, AuthoredEventsRaiseTheirSounds) {
    // `raise` is a plain function pointer, so the lambdas in the table must not capture. An empty
    // one means that the object's appearance alone has to make the sound.
    struct Case {
        const char* what;
        const char* templatePath;
        void (*raise)(SceneObject&);
        const char* clip;
    };
    const Case cases[] = {
        {"an explosion as it appears", "enemies/explosion.template", [](SceneObject&) {}, "explosion"},
        {"an enemy's shot as it is fired", "enemies/enemy_bullet.template", [](SceneObject&) {}, "shot"},
        {"a coin picked up", "items/coin.template",
         [](SceneObject& o) {
             o.GetComponentInChildren<KRTOOLS::Gameplay::InteractionSystem::Interactable>()->Interact();
         },
         "pickup"},
        {"a key picked up", "items/key.template",
         [](SceneObject& o) {
             o.GetComponentInChildren<KRTOOLS::Gameplay::InteractionSystem::Interactable>()->Interact();
         },
         "pickup"},
        {"a turret hit", "enemies/turret.template",
         [](SceneObject& o) { o.GetComponentInChildren<Health>()->Damage(1); }, "hit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The coin and the key share the clip "pickup", so the first must have died away before
        // the second is raised; the assertion below makes sure of it.
        Run(1.2f);  // earlier sounds end
        ASSERT_EQ(Sounding(c.clip), 0);
        SceneObject& made = Make(c.templatePath);
        c.raise(made);
        EXPECT_EQ(Sounding(c.clip), 1);
    }
}

// The robot in the test yard, driven by input: its walk and run states step audibly, its jump and
// its landing sound once each.
TEST_F(AuthoredSoundTest, TheDrivenRobotStepsJumpsAndLandsAudibly) {
    LoadScene("scenes/test_yard.scene");
    Input& input = Input::Of(world);
    // Each line is a time in seconds and an input: walk forward from 0.3, run from 1.6, jump at
    // 2.6. The loop below covers 4 s, which leaves 1.4 s to come down again.
    const Status played = input.PlayScriptText("0.3 axis Vertical 1\n1.6 press Run\n2.6 tap-button Jump\n");
    ASSERT_TRUE(played.Ok()) << played.GetError().message;
    std::map<std::string, int> started;
    std::set<uint64_t> seen;  // every one-shot once
    // Looks after each tick, because a finished one-shot removes itself and a single look at the
    // end would miss most of the steps.
    for (int frame = 0; frame < 60 * 4; ++frame) {
        world.Tick(kFrame);
        for (AudioSource* source : world.FindObjectsByType<AudioSource>()) {
            const SceneObject& o = source->Object();
            // A sound lasts several frames, so it is counted when its object's id first enters
            // `seen`. `substr(6)` cuts off "Sound ", turning "Sound jump" into "jump".
            if (o.Name().starts_with("Sound ") && seen.insert(o.InstanceId()).second)
                ++started[o.Name().substr(6)];
        }
    }
    EXPECT_GE(started["metal_step"], 4) << "two steps a loop while walking and running";
    EXPECT_EQ(started["jump"], 1);
    EXPECT_GE(started["land"], 1);
    // Indexing the map with a name that was never heard adds it with a count of 0, so this
    // compares a real number.
    EXPECT_EQ(started["footstep"], 0) << "the lion stands by";
}

// The settings screen of the menu over the mixer: saving music off stops the music at once, sound
// off silences everything that plays, and both are stored.
TEST_F(AuthoredSoundTest, MenuSettingsSilenceTheMixerAtOnceAndAreStored) {
    KrPrefs::SaveBool(true, "introSEEn");  // the intro film is not under test here
    LoadScene("scenes/main_menu.scene");
    Run(0.5f);
    auto* music = world.FindFirstObjectByType<KrMusicPlayer>();
    auto* settings = world.FindFirstObjectByType<KrSettings>();
    ASSERT_TRUE(music && settings);
    AudioSystem& mixer = world.GetSystem<AudioSystem>();
    // The game hands the world's master volume to the listener every frame; so does this test.
    auto applyMasterVolume = [&] { AudioListener::SetVolume(world.Settings().masterVolume); };
    // Needed before the first `Peak`, as the output level depends on the listener's volume and
    // this test has no game loop to pass it on.
    applyMasterVolume();
    ASSERT_TRUE(music->IsPlaying()) << "the menu theme plays on a fresh store";
    EXPECT_GT(Peak(0.5f), 0.01f);

    settings->UseMusic(false);
    EXPECT_TRUE(music->IsPlaying()) << "a toggle alone changes nothing until it is saved";
    // No tick follows, so the checks below show what saving does within the call itself.
    settings->SaveSettingsData();
    EXPECT_FALSE(music->IsPlaying()) << "saving music off stops the music at once";
    EXPECT_EQ(mixer.PlayingCount(), 0);
    // Tells a stored false from a key that was never written.
    EXPECT_TRUE(KrPrefs::HasBool(KrKeys::ENABLE_MUSIC_KEY));
    EXPECT_FALSE(KrPrefs::LoadBool(KrKeys::ENABLE_MUSIC_KEY));

    // Both switches are saved together here, to show that they act differently: music off stops
    // the player, while sound off leaves it playing at zero volume.
    settings->UseMusic(true);
    settings->UseSound(false);
    settings->SaveSettingsData();
    applyMasterVolume();
    EXPECT_TRUE(music->IsPlaying()) << "the music choice is kept under the sound switch";
    EXPECT_FALSE(KrPrefs::LoadBool(KrKeys::ENABLE_SOUND_KEY));
    // The tap lasts 0.5 s and the next `Peak` covers 0.3 s, so there is a sound to silence
    // throughout the measured stretch. With the music it makes two playing sources.
    KRTOOLS::Audio::PlayOneShot(world, Tone(0.5f, "tap"), 1);
    EXPECT_EQ(mixer.PlayingCount(), 2);
    // Compared with exactly zero: a volume of 0 must leave nothing at all, not merely something
    // quiet.
    EXPECT_EQ(Peak(0.3f), 0.0f) << "sound off: the music and the tap play on, silently";

    settings->UseSound(true);
    settings->SaveSettingsData();
    applyMasterVolume();
    EXPECT_GT(Peak(0.3f), 0.01f) << "sound on again: heard at once";
}

}  // namespace
