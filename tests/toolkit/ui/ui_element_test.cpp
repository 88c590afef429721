// The UI element base: the rectangle transform handle and the overridable set-up step.

#include <gtest/gtest.h>

#include "toolkit/ui/ui_element.h"

using namespace ironpaw;
using KRTOOLS::UI::KrUIElement;

namespace {

/// Records what its own set-up step saw of the base step.
class Derived : public KrUIElement {
public:
    bool sawRect = false;
    int setUps = 0;
    void Initialize() override {
        KrUIElement::Initialize();
        sawRect = RectTransform() != nullptr;
        ++setUps;
    }
};

TEST(KrUIElement, WithoutARectangleTransformTheHandleStaysEmptyWithoutAMessage) {
    CapturingLogSink sink;
    Log::SinkGuard guard(sink);
    World world;
    world.CreateScene("UI");
    SceneObject& plain = world.CreateObject("Plain");
    auto& element = plain.AddComponent<KrUIElement>();
    EXPECT_EQ(element.RectTransform(), nullptr);
    EXPECT_TRUE(sink.Entries().empty());

    // Calling the step again looks the transform up again.
    auto& rect = plain.AddComponent<ui::RectTransform>();
    element.Initialize();
    EXPECT_EQ(element.RectTransform(), &rect);
}

TEST(KrUIElement, ADerivedStepRunsOnCreationAfterTheBaseFoundTheTransform) {
    World world;
    world.CreateScene("UI");
    SceneObject& o = world.CreateObject("Panel");
    o.SetActive(false);
    auto& rect = o.AddComponent<ui::RectTransform>();
    auto& derived = o.AddComponent<Derived>();
    EXPECT_EQ(derived.setUps, 0) << "the step runs on creation, not on adding to an inactive object";
    o.SetActive(true);
    EXPECT_EQ(derived.setUps, 1);
    EXPECT_TRUE(derived.sawRect);
    EXPECT_EQ(derived.RectTransform(), &rect);
    o.SetActive(false);
    o.SetActive(true);
    EXPECT_EQ(derived.setUps, 1) << "creation happens once, activation may repeat";
}

}  // namespace
