// Touch alone, as on a phone: every input below is an SDL finger event handed to the input service
// exactly as the window's event loop hands it over (no mouse, no keys, no named-button presses).
// The test yard is played with several fingers at once (the stick held while other fingers tap
// Jump and Attack and a third drags the camera), and the menu is left for a level and come back
// to.

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "app/application.h"
#include "camera/camera_rig.h"
#include "game/player/player.h"
#include "input/input.h"
#include "runtime/display.h"
#include "runtime/runtime.h"
#include "toolkit/body/body.h"
#include "ui/ui_system.h"

namespace {

using namespace ironpaw;

constexpr float kFrame = 1.0f / 60;

// A touch screen over the world's display: fingers in screen pixels (y up), sent as SDL events.
class TouchScreen {
public:
    explicit TouchScreen(World& world) : world_(world) {}

    void Down(int finger, Vector2 at) { Send(SDL_FINGERDOWN, finger, at, at); }
    void Move(int finger, Vector2 to) { Send(SDL_FINGERMOTION, finger, to, last_[finger]); }
    void Up(int finger) { Send(SDL_FINGERUP, finger, last_[finger], last_[finger]); }

    /// The centre of the active UI element named `name` (the test fails when there is none).
    Vector2 Centre(const std::string& name) {
        ui::RectTransform* rect = ui::UiSystem::Of(world_).FindElement(name);
        EXPECT_NE(rect, nullptr) << "no active element " << name;
        return rect ? rect->ScreenRect().Center() : Vector2{-1, -1};
    }
    /// A finger down on the element and up again a frame later.
    void Tap(int finger, const std::string& name) {
        Down(finger, Centre(name));
        world_.Tick(kFrame);
        Up(finger);
        world_.Tick(kFrame);
    }

private:
    void Send(uint32_t type, int finger, Vector2 at, Vector2 from) {
        const Vector2 screen = Display::SizeOf(world_);
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 7;  // a touch screen, not the mouse
        e.tfinger.fingerId = 1000 + finger;
        e.tfinger.x = at.x / screen.x;
        e.tfinger.y = 1 - at.y / screen.y;
        e.tfinger.dx = (at.x - from.x) / screen.x;
        e.tfinger.dy = -(at.y - from.y) / screen.y;
        e.tfinger.pressure = type == SDL_FINGERUP ? 0 : 1;
        last_[finger] = at;
        Input::Of(world_).HandleSdlEvent(e);
    }
    World& world_;
    Vector2 last_[8];
};

class TouchPlay : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("TOUCH_TRACE") != nullptr);
        Random::InitState(11);
        world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
        world.Scenes().waitForParse = true;
        // The save file and the store of a run stay in the test's own folder.
        Application::SetDataFolder(dir.string());
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
            world.Tick(kFrame);
    }
    bool SceneLoaded(const std::string& name) const {
        for (size_t i = 0; i < world.SceneCount(); ++i)
            if (world.SceneAt(i).Name() == name) return true;
        return false;
    }

    // Removed after the world, which writes the save file as it goes.
    struct TempDir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("ironpaw-touch-" + std::to_string(::getpid()));
        ~TempDir() { std::filesystem::remove_all(path); }
    } temp;
    const std::filesystem::path& dir = temp.path;
    World world;
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    TouchScreen touch{world};
};

TEST_F(TouchPlay, TheYardIsPlayedWithAStickHeldWhileOtherFingersTapAndTurnTheCamera) {
    ASSERT_TRUE(world.Scenes().LoadScene(3));
    // The camera reads its axes through the world's axis-input function, as the game's bridge from
    // the touch axes to the camera rig installs it.
    CameraRig::SetAxisInput(world,
                            [this](const std::string& axis) { return Input::Of(world).GetAxis(axis); });
    Run(0.5f);
    UserControl* driven = nullptr;
    for (UserControl* c : world.FindObjectsByType<UserControl>())
        if (c->IsActiveAndEnabled()) driven = c;
    ASSERT_NE(driven, nullptr);
    CharacterControl& body = *driven->Object().GetComponent<CharacterControl>();
    Animator& animator = *body.animator;
    SceneObject* camera = world.FindObject("Main Camera");
    ASSERT_NE(camera, nullptr);
    const Vector3 start = body.Object().Position();
    const Quaternion cameraStart = camera->Rotation();

    // Finger 0 pushes the stick forward and keeps it there.
    const Vector2 stick = touch.Centre("Stick");
    touch.Down(0, stick);
    world.Tick(kFrame);
    touch.Move(0, stick + Vector2{0, 120});
    Run(1.0f);
    EXPECT_GT(body.forward, 0.9f) << "the held stick drives the body";

    std::vector<std::string> visited;
    auto track = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            world.Tick(kFrame);
            const std::string state = animator.GetCurrentStateInfo(0).name;
            if (visited.empty() || visited.back() != state) visited.push_back(state);
        }
    };
    // Finger 1 taps Jump, then Attack, while finger 0 still holds the stick.
    touch.Tap(1, "JumpButton");
    track(1.5f);
    touch.Tap(1, "AttackButton");
    track(1.0f);
    EXPECT_GT(body.forward, 0.9f) << "the taps did not take the stick from its finger";

    // Finger 2 drags across the camera pad, with the stick still held.
    const Vector2 pad = touch.Centre("CameraPad");
    touch.Down(2, pad);
    world.Tick(kFrame);
    for (int i = 1; i <= 20; ++i) {
        touch.Move(2, pad + Vector2{12.0f * i, 0});
        world.Tick(kFrame);
    }
    touch.Up(2);
    touch.Up(0);
    track(1.0f);

    auto went = [&](const char* s) { return std::find(visited.begin(), visited.end(), s) != visited.end(); };
    EXPECT_TRUE(went("Jump") || went("Airborne")) << "the tap on Jump jumped";
    EXPECT_TRUE(went("Attack1")) << "the tap on Attack attacked";
    EXPECT_GT((body.Object().Position() - start).Magnitude(), 2.0f) << "the body walked";
    EXPECT_LT(Quaternion::Dot(camera->Rotation(), cameraStart), 0.999f)
        << "the dragged finger turned the camera";
    EXPECT_LT(std::abs(body.forward), 0.01f) << "lifting the stick's finger lets it go";
    EXPECT_EQ(Input::Of(world).TouchCount(), 0);
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

TEST_F(TouchPlay, TheMenuIsLeftForALevelAndComeBackToByTouch) {
    ASSERT_TRUE(world.Scenes().LoadScene(0));
    Run(1.0f);
    ASSERT_TRUE(SceneLoaded("main_menu"));
    // A new player's first start shows the intro film: tapped away.
    if (ui::UiSystem::Of(world).FindElement("IntroScreen")) touch.Tap(0, "IntroScreen");
    Run(1.0f);
    touch.Tap(0, "Level1Button");
    Run(0.5f);
    touch.Tap(0, "AdClose");
    Run(4.0f);
    ASSERT_TRUE(SceneLoaded("gameplay"));
    EXPECT_FALSE(SceneLoaded("main_menu"));
    // The level's opening conversation, one tap a line, each read to its end.
    for (int line = 0; line < 5 && ui::UiSystem::Of(world).FindElement("DialoguePanel"); ++line) {
        touch.Tap(0, "DialoguePanel");
        Run(2.0f);
    }
    // In play: a stick finger and a jump finger, then pause and back to the menu.
    const Vector2 stick = touch.Centre("RobotControlsStick");
    touch.Down(0, stick);
    touch.Move(0, stick + Vector2{0, 100});
    Run(0.5f);
    touch.Tap(1, "JumpButton");
    touch.Up(0);
    Run(0.5f);
    touch.Tap(0, "PauseButton");
    Run(0.3f);
    touch.Tap(0, "PauseMenuButton");
    Run(4.0f);
    EXPECT_TRUE(SceneLoaded("main_menu"));
    EXPECT_FALSE(SceneLoaded("gameplay"));
    EXPECT_NE(ui::UiSystem::Of(world).FindElement("Level1Button"), nullptr) << "the menu is back";
    EXPECT_FALSE(sink.HasContaining(LogLevel::Error, ""));
}

}  // namespace
