// The menu's intro film on the real menu scene: it plays on the first start, its end (the video
// player's end event, through VideoPlayerEvents) or a tap moves on to the menu, and it is
// remembered; the Intro button plays it again.

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "audio/audio.h"
#include "game/levels/campaign.h"
#include "prefs/preference_store.h"
#include "runtime/runtime.h"
#include "support/quiet_log.h"
#include "support/scene_fixture.h"
#include "toolkit/data/prefs.h"
#include "ui/controls.h"
#include "ui/ui_system.h"

namespace {

using namespace ironpaw;
using KRTOOLS::DataManagement::KrPrefs;

constexpr float kFrame = 1.0f / 30;

class MenuIntroTest : public ::testing::Test {
protected:
    MenuIntroTest() {
        AudioSystem::SetDeviceChoice(AudioDeviceChoice::Silent);
        store.MakeCurrent();
        // The menu's game data owner writes its save file into the data folder: a fresh one of the test's
        // (left behind: the world writes into it as it goes, after this fixture's destructor).
        std::filesystem::remove_all(dataDir);
        Application::SetDataFolder(dataDir.string());
    }
    ~MenuIntroTest() override {
        PreferenceStore::ClearCurrent();
        AudioSystem::SetDeviceChoice(AudioDeviceChoice::Default);
    }

    // A fresh world with the menu scene loaded, as the game starts it.
    struct Menu {
        World world;
        MenuIntro* intro = nullptr;
        SceneObject* screen = nullptr;
        VideoPlayer* player = nullptr;
        int finished = 0;
        void Run(float seconds) { test::TickFor(world, seconds, kFrame); }
        // Frames at the window's pace until `done` holds (a worker may be opening the film
        // meanwhile); false after five seconds.
        template <class Done>
        bool RunUntil(Done done) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done()) {
                if (std::chrono::steady_clock::now() > until) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                Run(kFrame);
            }
            return true;
        }
    };
    // `asInTheWindow`: the film opens in the background, as in a window run; otherwise at once, as
    // in a headless run, whose frames replay exactly.
    std::unique_ptr<Menu> Start(bool asInTheWindow = false) {
        auto menu = std::make_unique<Menu>();
        World& world = menu->world;
        world.Scenes().waitForParse = !asInTheWindow;
        EXPECT_TRUE(test::LoadRealScene(world, "scenes/main_menu.scene", "main_menu"));
        menu->intro = world.FindFirstObjectByType<MenuIntro>();
        EXPECT_TRUE(menu->intro);
        if (!menu->intro) return menu;
        menu->screen = menu->intro->introScreen.Get();
        menu->player = menu->intro->videoPlayer.Get();
        Menu* m = menu.get();
        menu->intro->onIntroFinished.AddListener([m] { ++m->finished; });
        return menu;
    }

    std::filesystem::path dataDir =
        std::filesystem::temp_directory_path() /
        ("ironpaw_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
         std::to_string(::getpid()));
    PreferenceStore store;
};

TEST_F(MenuIntroTest, TheFilmPlaysOnTheFirstStartAndItsEndMovesOnToTheMenu) {
    auto menu = Start();
    ASSERT_TRUE(menu->screen && menu->player);
    menu->Run(0.5f);
    EXPECT_TRUE(menu->screen->ActiveInHierarchy()) << "a first start shows the film over the menu";
    EXPECT_TRUE(menu->player->IsPlaying()) << menu->player->ErrorMessage();
    EXPECT_GT(menu->player->Length(), 3.0);
    EXPECT_FALSE(menu->player->FramePixels().empty()) << "a picture shows";
    EXPECT_EQ(menu->finished, 0) << "the menu waits for the film";
    EXPECT_FALSE(KrPrefs::LoadBool(menu->intro->seenKey));

    menu->Run(static_cast<float>(menu->player->Length()) + 0.5f);
    EXPECT_FALSE(menu->screen->ActiveInHierarchy()) << "the film's end moves on to the menu";
    EXPECT_EQ(menu->finished, 1);
    EXPECT_TRUE(KrPrefs::LoadBool(menu->intro->seenKey)) << "and is remembered";
    menu->Run(0.5f);
    EXPECT_EQ(menu->finished, 1) << "once";
}

TEST_F(MenuIntroTest, ATapSkipsTheFilmOnceALaterStartShowsTheMenuAndTheButtonReplaysIt) {
    auto first = Start();
    ASSERT_TRUE(first->screen);
    first->Run(1.0f);
    auto* tap = first->screen->GetComponent<ui::Button>();
    ASSERT_TRUE(tap) << "the film's screen takes the tap";
    tap->onClick.Invoke();
    tap->onClick.Invoke();  // a second tap in the same frame
    EXPECT_FALSE(first->screen->ActiveInHierarchy());
    EXPECT_FALSE(first->player->IsPlaying());
    EXPECT_EQ(first->finished, 1);
    EXPECT_TRUE(KrPrefs::LoadBool(first->intro->seenKey)) << "a skipped film counts as seen";
    first.reset();

    auto later = Start();
    ASSERT_TRUE(later->screen);
    later->Run(0.5f);
    EXPECT_FALSE(later->screen->ActiveInHierarchy()) << "a later start goes straight to the menu";
    EXPECT_EQ(later->finished, 1) << "the menu's wiring still runs once it is shown";

    later->intro->PlayIntro();
    later->Run(0.5f);
    EXPECT_TRUE(later->screen->ActiveInHierarchy());
    EXPECT_TRUE(later->player->IsPlaying());
    EXPECT_LT(later->player->Time(), 0.6) << "from its start";
    later->intro->FinishIntro();
    EXPECT_FALSE(later->screen->ActiveInHierarchy());
    EXPECT_EQ(later->finished, 2);
}

// The menu's screens on a wide phone, the reference screen and a 4:3 tablet: every control and
// text block lies on the screen, and none covers another or the banner.
TEST_F(MenuIntroTest, TheMenuScreensFitWideAndSquareScreens) {
    KrPrefs::SaveBool(true, "introSEEn");
    auto menu = Start();
    menu->Run(1.0f);  // the banner is up
    ui::UiSystem& ui = ui::UiSystem::Of(menu->world);
    auto tap = [&](const char* name) {
        ui::RectTransform* r = ui.FindElement(name);
        ASSERT_TRUE(r) << name;
        r->Object().GetComponent<ui::Button>()->onClick.Invoke();
    };
    struct Screen {
        const char* what;
        const char* open;   // the button that shows it
        const char* close;  // and the one that leaves it
        std::vector<std::string> names;
    };
    // Cards beyond the campaign's levels are hidden; every other element must be there.
    const Screen screens[] = {
        {"level selection",
         nullptr,
         nullptr,
         {"CoinsBadge", "CharactersButton", "SettingsButton", "IntroButton", "MenuTitle", "MenuSubtitle",
          "GtModeButton", "ClassicModeButton", "MegaModeButton", "Level1Button", "Level2Button",
          "Level3Button", "Level4Button?", "Level5Button?", "Level6Button?", "InterstitialButton",
          "AdBannerPanel"}},
        {"character selection",
         "CharactersButton",
         "CharacterBackButton",
         {"CoinsBadge", "CharacterScreenTitle", "RewardButton", "CharacterLeftButton", "CharacterRightButton",
          "CharacterChosen", "SelectButton", "CharacterBackButton", "AdBannerPanel"}},
        {"settings", "SettingsButton", "SettingsBack", {"SettingsWindow", "AdBannerPanel"}},
        {"settings rows",
         "SettingsButton",
         "SettingsBack",
         {"SettingsTitle", "GraphicsLabel", "GraphicsDown", "GraphicsLevels", "GraphicsUp", "ShadowsToggle",
          "ControlsUp", "SoundToggle", "MusicToggle", "SettingsSave", "SettingsBack"}},
    };
    struct Size {
        int width, height;
    };
    for (const Screen& screen : screens) {
        if (screen.open) tap(screen.open);
        for (Size size : {Size{1280, 720}, Size{2400, 1080}, Size{1024, 768}}) {
            SCOPED_TRACE(std::string(screen.what) + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            ui.SetScreenSize({static_cast<float>(size.width), static_cast<float>(size.height)});
            std::vector<std::pair<std::string, Rect>> rects;
            for (std::string name : screen.names) {
                const bool optional = name.ends_with('?');
                if (optional) name.pop_back();
                ui::RectTransform* r = ui.FindElement(name);
                if (!r && optional) continue;
                ASSERT_TRUE(r) << name;
                const Rect rect = r->ScreenRect();
                EXPECT_GE(rect.x, -0.5f) << name;
                EXPECT_GE(rect.y, -0.5f) << name;
                EXPECT_LE(rect.x + rect.width, static_cast<float>(size.width) + 0.5f) << name;
                EXPECT_LE(rect.y + rect.height, static_cast<float>(size.height) + 0.5f) << name;
                rects.emplace_back(name, rect);
            }
            for (size_t i = 0; i < rects.size(); ++i)
                for (size_t j = i + 1; j < rects.size(); ++j) {
                    const Rect& a = rects[i].second;
                    const Rect& b = rects[j].second;
                    const bool apart = a.x + a.width <= b.x + 0.5f || b.x + b.width <= a.x + 0.5f ||
                                       a.y + a.height <= b.y + 0.5f || b.y + b.height <= a.y + 0.5f;
                    EXPECT_TRUE(apart) << rects[i].first << " overlaps " << rects[j].first;
                }
        }
        ui.SetScreenSize({1280, 720});
        if (screen.close) tap(screen.close);
    }
}

TEST_F(MenuIntroTest, AFilmThatCannotPlayIsReportedAndLeavesTheMenuFree) {
    for (bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "opened in the background" : "opened at once");
        auto menu = Start(inBackground);
        ASSERT_TRUE(menu->player);
        ASSERT_TRUE(menu->RunUntil([&] { return menu->player->IsPrepared(); }));
        test::QuietLog log;
        menu->player->url = "videos/no-such-film.mp4";
        menu->intro->PlayIntro();
        EXPECT_TRUE(menu->RunUntil([&] { return menu->finished > 0; }));
        EXPECT_TRUE(log.sink.HasContaining(LogLevel::Error, "no-such-film.mp4"));
        EXPECT_FALSE(menu->screen->ActiveInHierarchy()) << "the menu is not kept covered";
        EXPECT_EQ(menu->finished, 1);
        KrPrefs::SaveBool(false, menu->intro->seenKey);  // the next start shows it again
    }
}

// In the window the film's screen is up, and takes taps, from the first frame; the picture comes
// when the worker has decoded it, and a tap before that still skips the film.
TEST_F(MenuIntroTest, InTheWindowTheScreenIsUpAtOnceAndThePictureFollows) {
    auto menu = Start(true);
    ASSERT_TRUE(menu->player);
    menu->Run(kFrame);
    EXPECT_TRUE(menu->screen->ActiveInHierarchy());
    EXPECT_TRUE(menu->player->IsPlaying() || menu->player->IsPrepared()) << menu->player->ErrorMessage();
    ASSERT_TRUE(menu->RunUntil([&] { return !menu->player->FramePixels().empty(); }))
        << menu->player->ErrorMessage();
    EXPECT_TRUE(menu->player->IsPlaying());
    EXPECT_LT(menu->player->Time(), 0.1) << "the film starts with its picture";
    EXPECT_EQ(menu->finished, 0);
    KrPrefs::SaveBool(false, menu->intro->seenKey);
    menu.reset();

    auto early = Start(true);
    early->Run(kFrame);
    early->screen->GetComponent<ui::Button>()->onClick.Invoke();
    EXPECT_FALSE(early->screen->ActiveInHierarchy());
    EXPECT_EQ(early->finished, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    early->Run(0.3f);
    EXPECT_EQ(early->finished, 1) << "the menu's showing after the skip does not end the intro again";
    EXPECT_FALSE(early->player->IsPlaying() || early->player->IsPreparing());
    EXPECT_TRUE(early->player->FramePixels().empty()) << "a skipped film shows no late picture";
    EXPECT_FALSE(early->screen->ActiveInHierarchy());
}

}  // namespace
