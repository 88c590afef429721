// Player input: the UserControl rules, touch-button events and the effect switches.

#include "game/player/player.h"
#include "body_test_support.h"
#include "input/input.h"

namespace {

using namespace ironpaw;
using body_test::MakeBody;

// Each test gets its own world and input, attaches a control or effect component to a body,
// changes the input and ticks, then reads the body's fields or the animator. Input changes take
// effect only through a tick, so the checks come after Frame or Tick rather than straight after a
// press. The body's request flags stay set between frames, so later checks in a test build on what
// earlier presses left behind.
class PlayerInputTest : public ::testing::Test {
protected:
    // Declared above the world, so it is built before it and destroyed after it. The scene and
    // input below are initialised from the world and must stay under it.
    body_test::QuietLog log;
    World world;
    Scene& scene = world.CreateScene("Yard");
    Input& input = Input::Of(world);

    // The control is not told which body to drive; it has to find the one on its own object.
    // canControl is set here because without it no input reaches the body.
    UserControl& Player(CharacterControl& body) {
        auto& control = body.Object().AddComponent<UserControl>();
        control.canControl = true;
        return control;
    }
    void Frame() { world.Tick(1.0f / 60); }
    // Press and release fall in separate frames, so each Tap is one full press and a second Tap of
    // the same button counts as a new one.
    void Tap(const char* button) {
        input.PressButton(button);
        Frame();
        input.ReleaseButton(button);
        Frame();
    }
};

TEST_F(PlayerInputTest, TheStickAndRunReachTheBodyUnlessSwitchedOff) {
    CharacterControl& body = MakeBody(world);
    UserControl& control = Player(body);
    EXPECT_EQ(control.characterControl.Get(), &body) << "taken from its own object";
    input.SetAxis("Vertical", 0.75f);
    input.SetAxis("Horizontal", -0.5f);
    input.PressButton("Run");
    Frame();
    EXPECT_FLOAT_EQ(body.forward, 0.75f);
    EXPECT_FLOAT_EQ(body.turn, -0.5f);
    EXPECT_TRUE(body.run);

    control.canControl = false;
    // The new value differs from 0.75, so input leaking through would show in the next check.
    input.SetAxis("Vertical", -1);
    Frame();
    EXPECT_FLOAT_EQ(body.forward, 0.75f) << "without control the body keeps its last inputs";

    control.canControl = true;
    // Vertical is still -1, Horizontal -0.5 and Run is still held, so the zeros below come from
    // canMove. Clearing canControl freezes the last inputs, while clearing canMove resets them.
    control.canMove = false;
    Frame();
    EXPECT_EQ(body.forward, 0.0f);
    EXPECT_EQ(body.turn, 0.0f);
    EXPECT_FALSE(body.run);
}

TEST_F(PlayerInputTest, ButtonsOnlySetTheirFlagsAndCrouchToggles) {
    CharacterControl& body = MakeBody(world);
    UserControl& control = Player(body);
    Tap("Jump");
    Tap("Attack");
    Tap("Dash");
    EXPECT_TRUE(body.jump && body.attack && body.dash) << "the flags stay set after release";
    Tap("Jump");
    EXPECT_TRUE(body.jump) << "a press while set changes nothing; the state actions clear it";

    Tap("Crouch");
    EXPECT_TRUE(body.crouch);
    Tap("Crouch");
    EXPECT_FALSE(body.crouch);

    control.canJump = control.canAttack = control.canDash = control.canCrouch = false;
    // Jump, attack and dash are still set from the taps above, and crouch is set by hand, so all
    // four have something to clear. Crouch and Jump are also pressed, to show that the switch wins
    // over a press.
    body.crouch = true;
    input.PressButton("Crouch");
    input.PressButton("Jump");
    Frame();
    EXPECT_FALSE(body.jump || body.attack || body.dash || body.crouch)
        << "switched-off buttons clear their flags";
}

TEST_F(PlayerInputTest, APressAndReleaseInOneFrameRaisesOnlyButtonDown) {
    auto& events = world.CreateObject("Events").AddComponent<Game::TouchInputEvents>();
    events.targetAxis = "Use";
    std::vector<std::string> raised;
    events.onButtonDown.AddListener([&] { raised.push_back("down"); });
    events.onButtonUp.AddListener([&] { raised.push_back("up"); });
    input.PressButton("Use");
    input.ReleaseButton("Use");
    Frame();
    // A second frame shows that the missing "up" is not merely late.
    Frame();
    EXPECT_EQ(raised, (std::vector<std::string>{"down"}));
    input.PressButton("Use");
    Frame();
    input.ReleaseButton("Use");
    Frame();
    EXPECT_EQ(raised, (std::vector<std::string>{"down", "down", "up"}));
}

TEST_F(PlayerInputTest, EffectsAreSwitchedAndTheRootCanBeDestroyed) {
    CharacterControl& body = MakeBody(world);
    auto& helper = body.Object().AddComponent<ControllerHelper>();
    SceneObject& smash = world.CreateObject("Smash", &body.Object());
    SceneObject& flame = world.CreateObject("Flame", &body.Object());
    smash.SetActive(false);
    flame.SetActive(false);
    helper.groundSmasher = &smash;
    helper.flameThrower = &flame;
    helper.PlayGroundSmasher();
    helper.PlayFlameThrower();
    EXPECT_TRUE(smash.ActiveSelf() && flame.ActiveSelf());
    helper.DisableGroundSmasher();
    helper.DisableFlameThrower();
    EXPECT_FALSE(smash.ActiveSelf() || flame.ActiveSelf());

    // The control sits on a child, so destroying only its own object would leave Body to be found.
    SceneObject& hand = world.CreateObject("Hand", &body.Object());
    auto& control = hand.AddComponent<UserControl>();
    control.DestroyUserControl();
    Frame();
    EXPECT_EQ(world.FindObject("Body"), nullptr);
}

TEST_F(PlayerInputTest, TheFeedGivesTheAnimatorRunCrouchAndAttackAndCyclesTheAttackKind) {
    CharacterControl& body = MakeBody(world);
    body.Object().AddComponent<HumanoidInputFeed>();
    Animator& a = *body.animator;
    const float step = world.Time().fixedDeltaTime;
    body.run = body.crouch = true;
    world.Tick(step);
    EXPECT_TRUE(a.GetBool("Run") && a.GetBool("IsCrouched"));
    EXPECT_FALSE(a.GetBool("Attack"));
    std::vector<int> kinds;
    // The loop plays the attack state's part by clearing attack and attackType after each round.
    // With the kind back at 0 the feed picks the next one, and the fourth round shows the wrap
    // from 3 to 1.
    for (int i = 0; i < 4; ++i) {
        body.attack = true;
        world.Tick(step);
        EXPECT_TRUE(a.GetBool("Attack"));
        world.Tick(step);
        kinds.push_back(body.attackType);
        EXPECT_EQ(a.GetFloat("AttackType"), static_cast<float>(body.attackType)) << "the body feeds the kind";
        body.attack = false;  // the attack state ends
        body.attackType = 0;
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 1}));
    body.attackType = 2;  // a kind received from a strike is kept
    body.attack = true;
    world.Tick(step);
    EXPECT_EQ(body.attackType, 2);
    body.Kill(false, false);
    // Set again after the kill, so a feed still at work would switch the animator's Run on.
    body.run = true;
    world.Tick(step);
    EXPECT_FALSE(a.GetBool("Run")) << "a dead body's animator is left alone";
}

TEST_F(PlayerInputTest, PlayerControllerRollsItsBodyByTorque) {
    SceneObject& ball = world.CreateObject("Ball");
    auto& rb = ball.AddComponent<Rigidbody>();
    // Without gravity, the spin can come only from the controller.
    rb.useGravity = false;
    ball.AddComponent<SphereCollider>();
    ball.AddComponent<PlayerController>().Speed = 100;
    input.SetAxis("Horizontal", 1);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_GT(rb.AngularVelocity().x, 0.0f);
    EXPECT_NEAR(rb.AngularVelocity().z, 0.0f, 1e-5);
}

}  // namespace
