#include "stats_overlay.h"

#include <cstdio>
#include <memory>

#include "input/input.h"
#include "render/components.h"
#include "runtime/runtime.h"
#include "ui/elements.h"

namespace ironpaw {

namespace {

struct Overlay {
    Ref<SceneObject> root;
    Ref<ui::Text> text;
    int framesSinceRefresh = 0;
};

// A canvas above every authored one, kept across scene loads and hidden from the scene-wide
// search (flags 61: hidden and not saved), so no save or lookup of the game sees it.
void Build(World& world, Overlay& overlay) {
    SceneObject& root = world.CreateObject("FrameStatsOverlay");
    root.SetActive(false);
    root.SetHideFlags(61);
    root.AddComponent<ui::RectTransform>();
    auto& canvas = root.AddComponent<ui::Canvas>();
    canvas.sortingOrder = 30000;
    SceneObject& label = world.CreateObject("FrameStatsText", &root);
    label.SetHideFlags(61);
    auto& rect = label.AddComponent<ui::RectTransform>();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 1};
    rect.anchoredPosition = {12, -12};
    rect.sizeDelta = {760, 130};
    auto& text = label.AddComponent<ui::Text>();
    text.fontSize = 18;
    text.color = Color(0.2f, 1.0f, 0.4f, 1.0f);
    text.raycastTarget = false;
    world.KeepAcrossLoads(root);
    overlay.root = Ref<SceneObject>(root);
    overlay.text = Ref<ui::Text>(text);
}

std::string Describe(const FrameStats& s) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "CPU per frame: median %.2f ms, p99 %.2f ms, max %.2f ms\nDraw calls: %.0f (max %d)\n"
                  "Triangles: %.0f (max %lld)\nPeak memory: %.1f MiB",
                  s.cpuMedianMs, s.cpuP99Ms, s.cpuMaxMs, s.drawCallsMean, s.drawCallsMax, s.trianglesMean,
                  static_cast<long long>(s.trianglesMax), s.peakMemoryMiB);
    return buf;
}

}  // namespace

FrameCounts RenderCounts(World& world) {
    const RenderStats& stats = world.GetSystem<RenderSystem>().Stats();
    return FrameCounts{stats.drawCalls, stats.triangles};
}

void AddStatsOverlay(Frontend& frontend) {
    auto overlay = std::make_shared<Overlay>();
    auto setUp = std::move(frontend.setUp);
    frontend.setUp = [overlay, setUp](World& world, const RunOptions& options) {
        if (setUp) setUp(world, options);
        Build(world, *overlay);
    };
    frontend.recentStats = [overlay](World& world, const FrameStats& recent) {
        SceneObject* root = overlay->root.Get();
        if (!root) return;
        if (Input::Of(world).GetKeyDown(KeyCode::F3)) {
            root->SetActive(!root->ActiveSelf());
            overlay->framesSinceRefresh = 1000;  // refresh at once when shown
        }
        // A few refreshes a second keep the figures readable and the text layout cheap.
        if (!root->ActiveSelf() || ++overlay->framesSinceRefresh < 15) return;
        overlay->framesSinceRefresh = 0;
        if (ui::Text* t = overlay->text.Get()) t->SetText(Describe(recent));
    };
}

}  // namespace ironpaw
