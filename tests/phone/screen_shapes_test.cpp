// Every screen of the game on phone and tablet shapes: the menu, the shop (the character screen),
// the in-game interface and the finish screen, at 1280x720 (16:9), 2400x1080 (20:9) and 1024x768
// (4:3); and the yards, also in the band a portrait window shows. From the UI system's own rectangles: every
// control and every drawn text lies on the screen, and no two of them overlap unless one sits inside the
// other (a button's label). What a modal backdrop or an opaque picture covers (the in-game controls under the
// finish screen, a locked level's stars) is not seen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app/application.h"
#include "input/input.h"
#include "input/touch_controls.h"
#include "render/components.h"
#include "runtime/display.h"
#include "runtime/runtime.h"
#include "ui/controls.h"
#include "ui/ui_render.h"
#include "ui/ui_system.h"

namespace {

using namespace ironpaw;

constexpr float kFrame = 1.0f / 60;

struct Shape {
    int width, height;
};

// What a player sees and touches: a drawn text (its glyphs' extent, aligned in its box) or a
// control (a button, toggle, slider or touch control, its drawn rectangle).
struct Element {
    const SceneObject* object;
    Rect rect;
    std::string what;
};

bool IsControl(const SceneObject& o) {
    return o.GetComponent<ui::Button>() || o.GetComponent<ui::Toggle>() || o.GetComponent<ui::Slider>() ||
           o.GetComponent<TouchButton>() || o.GetComponent<TouchStick>();
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
           inner.x + inner.width <= outer.x + outer.width + 0.5f &&
           inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

bool IsAncestor(const SceneObject* a, const SceneObject* b) {
    for (const SceneObject* p = b ? b->Parent() : nullptr; p; p = p->Parent())
        if (p == a) return true;
    return false;
}

class ScreenShapes : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(std::getenv("SHAPES_TRACE") != nullptr);
        Random::InitState(5);
        Application::SetDataFolder(temp.path.string());
        world.SetAssetRoot(std::string(IRONPAW_SOURCE_DIR) + "/assets");
        world.Scenes().waitForParse = true;
        // Texts are measured with the game's real font, as in the window.
        resources = std::make_shared<ui::RendererUiResources>(world.GetSystem<RenderSystem>().GetRenderer(),
                                                              std::string(IRONPAW_SOURCE_DIR) + "/assets");
        ui::UiSystem::Of(world).SetResources(resources);
        Display::Of(world).SetSize(GetParam().width, GetParam().height);
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
            world.Tick(kFrame);
    }
    void Tap(const std::string& name) {
        ui::RectTransform* rect = ui::UiSystem::Of(world).FindElement(name);
        ASSERT_NE(rect, nullptr) << "no active element " << name;
        const Vector2 at = rect->ScreenRect().Center();
        Input::Of(world).PointerDown(0, at);
        world.Tick(kFrame);
        Input::Of(world).PointerUp(0, at);
        world.Tick(kFrame);
    }

    std::vector<Element> Visible() {
        const ui::UiDrawList& list = ui::UiSystem::Of(world).BuildDrawList();
        std::vector<Element> out;
        std::unordered_map<uint64_t, const SceneObject*> byId;
        for (const ui::RectTransform* r : world.FindObjectsByType<ui::RectTransform>())
            byId[r->Object().InstanceId()] = &r->Object();
        auto object = [&](uint64_t id) -> const SceneObject* {
            auto it = byId.find(id);
            return it == byId.end() ? nullptr : it->second;
        };
        for (const auto& item : list.items) {
            if (const auto* q = std::get_if<ui::UiDrawQuad>(&item)) {
                const SceneObject* o = object(q->objectId);
                // A modal backdrop (the whole screen, mostly opaque, catching every touch) hides
                // and blocks whatever was drawn before it.
                const ui::Image* image = o ? o->GetComponent<ui::Image>() : nullptr;
                if (image && image->raycastTarget && q->color.a >= 0.5f && q->rect.x <= 1 && q->rect.y <= 1 &&
                    q->rect.x + q->rect.width >= list.screenSize.x - 1 &&
                    q->rect.y + q->rect.height >= list.screenSize.y - 1) {
                    out.clear();
                    continue;
                }
                // A mostly opaque picture hides what it covers whole (a lock over a level's stars),
                // though not the element it belongs to.
                if (o && q->color.a >= 0.5f)
                    std::erase_if(out, [&](const Element& e) {
                        return e.object != o && !IsAncestor(e.object, o) && Inside(e.rect, q->rect);
                    });
                if (o && q->color.a > 0.05f && IsControl(*o)) out.push_back({o, q->rect, "control"});
            } else if (const auto* t = std::get_if<ui::UiDrawText>(&item)) {
                const SceneObject* o = object(t->objectId);
                if (!o || t->color.a <= 0.05f || t->text.find_first_not_of(" \n") == std::string::npos)
                    continue;
                const Vector2 size =
                    resources->MeasureText(t->text, t->font, t->size, t->wrap ? t->rect.width : 0.0f);
                Rect r{t->rect.x, t->rect.y, size.x, size.y};
                if (t->alignH == ui::UiAlignH::Center) r.x += (t->rect.width - size.x) / 2;
                if (t->alignH == ui::UiAlignH::Right) r.x += t->rect.width - size.x;
                if (t->alignV == ui::UiAlignV::Top) r.y += t->rect.height - size.y;
                if (t->alignV == ui::UiAlignV::Middle) r.y += (t->rect.height - size.y) / 2;
                out.push_back({o, r, "text \"" + t->text.substr(0, 24) + "\""});
            }
        }
        return out;
    }

    /// Checks the screen now up; `screen` names it in failures.
    void CheckLayout(const std::string& screen, size_t atLeast = 3) {
        const float w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
        std::vector<Element> elements = Visible();
        EXPECT_GE(elements.size(), atLeast) << screen << ": too little on the screen to be the screen";
        if (std::getenv("SHAPES_TRACE")) std::printf("%s: %zu elements\n", screen.c_str(), elements.size());
        // Pixels of rounding off the screen; and of touching text boxes, whose line height holds
        // more than the glyphs.
        constexpr float slack = 1.5f, touching = 4.0f;
        for (const Element& e : elements) {
            const bool inside = e.rect.x >= -slack && e.rect.y >= -slack &&
                                e.rect.x + e.rect.width <= w + slack && e.rect.y + e.rect.height <= h + slack;
            EXPECT_TRUE(inside) << screen << " at " << w << "x" << h << ": " << e.object->Name() << " ("
                                << e.what << ") is off the screen: " << Describe(e.rect);
        }
        for (size_t i = 0; i < elements.size(); ++i)
            for (size_t j = i + 1; j < elements.size(); ++j) {
                const Element &a = elements[i], &b = elements[j];
                if (a.object == b.object || IsAncestor(a.object, b.object) || IsAncestor(b.object, a.object))
                    continue;
                const float ox =
                    std::min(a.rect.x + a.rect.width, b.rect.x + b.rect.width) - std::max(a.rect.x, b.rect.x);
                const float oy = std::min(a.rect.y + a.rect.height, b.rect.y + b.rect.height) -
                                 std::max(a.rect.y, b.rect.y);
                EXPECT_FALSE(ox > touching && oy > touching)
                    << screen << " at " << w << "x" << h << ": " << a.object->Name() << " (" << a.what << ") "
                    << Describe(a.rect) << " overlaps " << b.object->Name() << " (" << b.what << ") "
                    << Describe(b.rect);
            }
    }
    static std::string Describe(const Rect& r) {
        std::ostringstream s;
        s << "[" << r.x << ", " << r.y << " " << r.width << "x" << r.height << "]";
        return s.str();
    }

    struct TempDir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("ironpaw-shapes-" + std::to_string(::getpid()));
        ~TempDir() { std::filesystem::remove_all(path); }
    } temp;
    World world;
    std::shared_ptr<ui::RendererUiResources> resources;
};

TEST_P(ScreenShapes, EveryScreenLaysOutOnTheScreenWithoutOverlaps) {
    ASSERT_TRUE(world.Scenes().LoadScene(0));
    Run(1.0f);
    // A new player's first start shows the intro film: tapped away (the store of this process
    // remembers it was seen, so the later shapes start in the menu).
    if (ui::UiSystem::Of(world).FindElement("IntroScreen")) Tap("IntroScreen");
    Run(1.0f);
    ASSERT_NE(ui::UiSystem::Of(world).FindElement("Level1Button"), nullptr);
    CheckLayout("the menu");
    Tap("CharactersButton");
    Run(0.6f);
    ASSERT_NE(ui::UiSystem::Of(world).FindElement("CharacterScreenTitle"), nullptr);
    CheckLayout("the shop");
    Tap("CharacterBackButton");
    Run(0.6f);
    Tap("Level1Button");
    Run(0.5f);
    Tap("AdClose");
    Run(4.0f);
    // The level's opening conversation, one tap a line, each read to its end.
    for (int line = 0; line < 5 && ui::UiSystem::Of(world).FindElement("DialoguePanel"); ++line) {
        Tap("DialoguePanel");
        Run(2.0f);
    }
    ASSERT_NE(ui::UiSystem::Of(world).FindElement("PauseButton"), nullptr);
    CheckLayout("the in-game interface");
    // Up the path to the beacon, running: the level is won.
    Input::Of(world).SetAxis("Vertical", 1);
    Input::Of(world).PressButton("Run");
    for (int i = 0; i < 20 * 60 && !ui::UiSystem::Of(world).FindElement("AdClose"); ++i)
        world.Tick(kFrame);
    Input::Of(world).SetAxis("Vertical", 0);
    Input::Of(world).ReleaseButton("Run");
    Tap("AdClose");
    Run(1.0f);
    ASSERT_NE(ui::UiSystem::Of(world).FindElement("FinishScreenLevelName"), nullptr);
    CheckLayout("the finish screen");
}

// The yards (build indexes 3 to 8) as they open, also in a portrait window, which shows the game
// as a 16:9 band across its width (720 x 405 for a 720 x 1280 window): their on-screen controls
// scale with the screen as the campaign's do.
class YardShapes : public ScreenShapes {};

TEST_P(YardShapes, EveryYardLaysOutOnTheScreenWithoutOverlaps) {
    // Build index, and what must at least be seen: the test yard's stick and buttons, the
    // interaction yard's buttons; the other yards open with (almost) nothing on the screen.
    const std::pair<int, size_t> yards[] = {{3, 6}, {4, 0}, {5, 1}, {6, 0}, {7, 1}, {8, 2}};
    for (const auto& [index, atLeast] : yards) {
        ASSERT_TRUE(world.Scenes().LoadScene(index)) << "build index " << index;
        Run(1.0f);
        CheckLayout("the yard at build index " + std::to_string(index), atLeast);
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, YardShapes,
                         ::testing::Values(Shape{1280, 720}, Shape{2400, 1080}, Shape{720, 405}),
                         [](const auto& shape) {
                             return std::to_string(shape.param.width) + "x" +
                                    std::to_string(shape.param.height);
                         });

INSTANTIATE_TEST_SUITE_P(Phones, ScreenShapes,
                         ::testing::Values(Shape{1280, 720}, Shape{2400, 1080}, Shape{1024, 768}),
                         [](const auto& shape) {
                             return std::to_string(shape.param.width) + "x" +
                                    std::to_string(shape.param.height);
                         });

}  // namespace
