/*
 * Hangs UI objects under a shared canvas and reads back what the UI system makes of them. Objects
 * are placed through anchors, pivot, position and size; nothing is laid out or drawn until a
 * helper asks. Asking for a screen rectangle runs a layout first, asking for quads builds a fresh
 * draw list, and a tap queues its two pointer events and then processes them, with no world tick
 * in between.
 */
#pragma once
// A world with one 800 x 600 canvas and helpers that build UI objects in a line each.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "runtime/runtime.h"
#include "ui/ui.h"

namespace ui_test {

using namespace ironpaw;
using namespace ironpaw::ui;

struct Box {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 position;
    Vector2 size{100, 100};
};

// The tolerance applies to x, y, width and height separately and is inclusive: 100.0005 matches
// 100, 100.002 does not. A NaN fails, since its comparisons are false.
inline ::testing::AssertionResult RectNear(const Rect& actual, const Rect& expected,
                                           float tolerance = 1e-3f) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.width - expected.width) <= tolerance &&
        std::fabs(actual.height - expected.height) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << actual.x << ", " << actual.y << ", " << actual.width << ", " << actual.height
           << "), want (" << expected.x << ", " << expected.y << ", " << expected.width << ", "
           << expected.height << ")";
}

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        system.SetScreenSize({800, 600});
        canvasObject = &world.CreateObject("Canvas");
        canvasObject->AddComponent<RectTransform>();
        canvas = &canvasObject->AddComponent<Canvas>();
    }

    /// An object with a rectangle under `parent` (the canvas by default).
    SceneObject& Element(const std::string& name, const Box& box = {}, SceneObject* parent = nullptr) {
        SceneObject& o = world.CreateObject(name, parent ? parent : canvasObject);
        auto& r = o.AddComponent<RectTransform>();
        r.anchorMin = box.anchorMin;
        r.anchorMax = box.anchorMax;
        r.pivot = box.pivot;
        r.anchoredPosition = box.position;
        r.sizeDelta = box.size;
        return o;
    }
    Image& ImageAt(const std::string& name, const Box& box = {}, SceneObject* parent = nullptr) {
        return Element(name, box, parent).AddComponent<Image>();
    }
    // The object must carry a `RectTransform`, as those from `Element` do; the pointer is not
    // checked.
    static RectTransform& RectOf(SceneObject& o) { return *o.GetComponent<RectTransform>(); }
    Rect ScreenRectOf(SceneObject& o) {
        system.Layout();
        return RectOf(o).ScreenRect();
    }
    /// The quads of the draw list drawn for `o`.
    std::vector<UiDrawQuad> QuadsOf(const SceneObject& o) {
        std::vector<UiDrawQuad> out;
        for (auto& item : system.BuildDrawList().items)
            if (auto* q = std::get_if<UiDrawQuad>(&item); q && q->objectId == o.InstanceId())
                out.push_back(*q);
        return out;
    }
    void Tap(Vector2 at) {
        system.PointerDown(0, at);
        system.PointerUp(0, at);
        system.ProcessPointerEvents();
    }

    World world;
    // Declared after `world`, from which its initializer takes the system.
    UiSystem& system = UiSystem::Of(world);
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

}  // namespace ui_test
