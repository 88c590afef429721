// What a screen of UI costs per frame as it grows: layout alone, layout plus the draw list, and a
// tap routed through it, against a bare walk over the same objects that only reads their corners
// (the least any drawing of them must do). And what many scripted taps in one frame cost as their
// number grows: the time per tap must stay flat.
//
//   build/bin/bench_ui
//
// A screen of N elements is a column of N / 4 rows; each row is a backdrop laid out as a row
// holding an icon, a label and a fill bar (4 elements).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "input/input.h"
#include "runtime/runtime.h"
#include "ui/ui.h"

using namespace ironpaw;
using namespace ironpaw::ui;

namespace {

struct Screen {
    World world;
    UiSystem& system = UiSystem::Of(world);
    std::vector<SceneObject*> elements;

    explicit Screen(int count) {
        system.SetScreenSize({1280, 720});
        SceneObject& canvas = world.CreateObject("Canvas");
        canvas.AddComponent<RectTransform>();
        canvas.AddComponent<Canvas>();
        SceneObject& column = Add("Column", canvas, {0, 0}, {1, 1}, {0, 0});
        auto& v = column.AddComponent<VerticalLayoutGroup>();
        v.childForceExpandHeight = false;
        v.spacing = 2;
        for (int r = 0; r < count / 4; ++r) {
            SceneObject& row = Add("Row", column, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 4});
            row.AddComponent<Image>().color = {0, 0, 0, 0.5f};
            auto& h = row.AddComponent<HorizontalLayoutGroup>();
            h.padding = {2, 2, 0, 0};
            h.spacing = 4;
            SceneObject& icon = Add("Icon", row, {0.5f, 0.5f}, {0.5f, 0.5f}, {4, 4});
            icon.AddComponent<Image>().sprite = "ui/icon.png";
            SceneObject& label = Add("Label", row, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 4});
            auto& t = label.AddComponent<Text>();
            t.text = "Row " + std::to_string(r);
            t.fontSize = 3;
            SceneObject& bar = Add("Bar", row, {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 4});
            auto& fill = bar.AddComponent<Image>();
            fill.fillMethod = FillMethod::Horizontal;
            fill.fillAmount = 0.5f;
        }
        system.Layout();
    }
    SceneObject& Add(const char* name, SceneObject& parent, Vector2 anchorMin, Vector2 anchorMax,
                     Vector2 size) {
        SceneObject& o = world.CreateObject(name, &parent);
        auto& r = o.AddComponent<RectTransform>();
        r.anchorMin = anchorMin;
        r.anchorMax = anchorMax;
        r.sizeDelta = size;
        if (o.Name() != "Column") elements.push_back(&o);
        return o;
    }
};

void BM_BareCornerWalk(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    struct Corners {
        Vector3 c[4];
    };
    std::vector<Corners> out;
    std::vector<RectTransform*> rects;
    for (SceneObject* o : screen.elements)
        rects.push_back(o->GetComponent<RectTransform>());
    for (auto _ : state) {
        out.clear();
        for (RectTransform* r : rects) {
            Corners k;
            r->GetWorldCorners(k.c);
            out.push_back(k);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Layout(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    for (auto _ : state)
        screen.system.Layout();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LayoutAndDrawList(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.system.BuildDrawList().items.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TapDispatch(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        screen.system.PointerDown(0, {20, 700});
        screen.system.PointerUp(0, {20, 700});
        screen.system.ProcessPointerEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// N taps of an input script at the same time, through input to the UI: one frame down, one up.
void BM_ScriptedTapsAtOnce(benchmark::State& state) {
    Screen screen(100);
    Input& input = Input::Of(screen.world);
    std::string script;
    for (int64_t i = 0; i < state.range(0); ++i)
        script += "0 tap \"Row 0\"\n";
    for (auto _ : state) {
        if (!input.PlayScriptText(script).Ok()) state.SkipWithError("the script does not parse");
        // Time 0 has always come: every tap goes down in the first frame and up in the next.
        screen.world.Tick(0.01f);
        screen.world.Tick(0.01f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ScriptedTapsAtOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCornerWalk)->Arg(100)->Arg(1000);
BENCHMARK(BM_Layout)->Arg(100)->Arg(1000);
BENCHMARK(BM_LayoutAndDrawList)->Arg(100)->Arg(1000);
BENCHMARK(BM_TapDispatch)->Arg(100)->Arg(1000);
