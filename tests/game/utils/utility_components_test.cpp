// The small components that authored event lists call.

#include <gtest/gtest.h>

#include <set>

#include "app/application.h"
#include "game/utils/utility_components.h"
#include "input/input.h"

using namespace ironpaw;

TEST(TimeScaleChanger, LimitsToZeroAndOne) {
    World world;
    auto& c = world.CreateObject("T").AddComponent<KRTOOLS::Utils::MiniComponents::Misc::TimeScaleChanger>();
    // One value above the range, one below and one inside: 2.5 is cut to 1, -1 is raised to 0, and
    // 0.5 passes unchanged.
    const std::pair<float, float> cases[] = {{2.5f, 1.0f}, {-1.0f, 0.0f}, {0.5f, 0.5f}};
    for (auto [in, out] : cases) {
        c.SetTimeScale(in);
        EXPECT_EQ(world.Time().timeScale, out) << in;
    }
}

TEST(RandonUIPanel, EachActivationShowsExactlyOneAndAllGetTheirTurn) {
    World world;
    // A fixed seed makes the draws the same in each run, so the test cannot fail by chance.
    Random::InitState(5);
    auto& host = world.CreateObject("Host");
    // Inactive until the list is filled, because activation is what makes the draw.
    host.SetActive(false);
    auto& random = host.AddComponent<RandonUIPanel>();
    std::vector<SceneObject*> panels;
    for (int i = 0; i < 3; ++i) {
        panels.push_back(&world.CreateObject("Panel" + std::to_string(i)));
        random.RandomUIPanels.emplace_back(panels.back());
    }
    std::set<int> shown;
    // Sixty draws among three panels leave ample room for each to come up at least once.
    for (int round = 0; round < 60; ++round) {
        host.SetActive(true);
        int active = 0;
        for (auto* p : panels)
            active += p->ActiveSelf() ? 1 : 0;
        // New objects start active, so the first activation already has two panels to switch off;
        // later ones must also clear the panel of the round before.
        EXPECT_EQ(active, 1);
        shown.insert(random.randomValue);
        host.SetActive(false);
    }
    EXPECT_EQ(shown.size(), 3u);
    // Draws without reactivation add a panel and switch none off: once a draw lands on another
    // panel than the first, both are on.
    host.SetActive(true);
    const int first = random.randomValue;
    // Stops at the first draw that differs, so the third panel has not been drawn and the count
    // below is exactly 2. The limit of 50 ends the loop if the value stays the same, and the
    // assertion after it then fails.
    for (int draw = 0; draw < 50 && random.randomValue == first; ++draw)
        random.SetActiveRandomUIPanel();
    ASSERT_NE(random.randomValue, first);
    EXPECT_TRUE(panels[first]->ActiveSelf());
    EXPECT_TRUE(panels[random.randomValue]->ActiveSelf());
    int active = 0;
    for (auto* p : panels)
        active += p->ActiveSelf() ? 1 : 0;
    EXPECT_EQ(active, 2);

    // This object is active from the start, so its activation also meets the empty list, before
    // the explicit call does.
    auto& empty = world.CreateObject("Empty").AddComponent<RandonUIPanel>();
    empty.SetActiveRandomUIPanel();  // nothing to show, nothing happens
    EXPECT_EQ(empty.randomValue, 0);
}

TEST(TransformScaleData, SetsAUniformLocalScale) {
    World world;
    auto& o = world.CreateObject("O");
    o.AddComponent<TransformScaleData>().SetUniformScale(2.5f);
    EXPECT_EQ(o.LocalScale(), Vector3(2.5f, 2.5f, 2.5f));
}

TEST(OpenURL, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    };
    // The accepted addresses are http or https with a host. The refused ones each break one point:
    // another scheme, a space inside, no host after the scheme, or no scheme at all.
    const Case cases[] = {{"https://example.org/game", true},
                          {"http://example.org", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"https://example.org/a b", false},
                          {"https://", false},
                          {"--help", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Application::IsOpenableUrl(c.url), c.ok) << c.url;
    // The component hands the address to the platform: a headless run logs it and starts nothing,
    // and a refused address is reported, not opened.
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    // Set before the first LoadURL, so that the accepted address is logged and no browser is
    // started. The flag is static and not part of the world, so it is switched off again below.
    Application::SetHeadless(true);
    World world;
    auto& open = world.CreateObject("O").AddComponent<OpenURL>();
    open.LoadURL("https://example.org/levels");
    open.LoadURL("file:///etc/passwd");
    Application::SetHeadless(false);
    EXPECT_TRUE(sink.Has(LogLevel::Info, "Open URL: https://example.org/levels"));
    // The refused address must turn up in a warning, in quotes, so that whoever wrote the event
    // list can find it.
    EXPECT_TRUE(sink.HasContaining(LogLevel::Warning, "'file:///etc/passwd'"));
}

TEST(ExitGame, AsksTheApplicationToQuit) {
    World world;
    // The quit request belongs to the application and not to the world, so a request left by
    // another test would make this one pass for nothing. It is cleared again at the end for the
    // same reason.
    Application::ResetQuit();
    world.CreateObject("E").AddComponent<KRTOOLS::Utils::MiniComponents::ExitGame>().Exit();
    EXPECT_TRUE(Application::IsQuitRequested());
    Application::ResetQuit();
}

TEST(Quit, EscapeGoingDownQuits) {
    World world;
    Application::ResetQuit();
    world.CreateObject("Q").AddComponent<Quit>();
    // A frame without the key comes first, to show that the component does not quit merely by
    // being updated.
    world.Tick(0.016f);
    EXPECT_FALSE(Application::IsQuitRequested());
    // The press is acted on during the next tick, when the component is updated, so the check has
    // to follow that tick.
    Input::Of(world).PressKey(KeyCode::Escape);
    world.Tick(0.016f);
    EXPECT_TRUE(Application::IsQuitRequested());
    Application::ResetQuit();
}
