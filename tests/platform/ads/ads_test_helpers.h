#pragma once
// Shared by the advertising tests: a world that ticks in steps of real time, taps on UI elements
// by name, and a listener that records the secondary network's callbacks.

#include <string>
#include <vector>

#include "ads/test_networks.h"
#include "runtime/runtime.h"
#include "support/quiet_log.h"
#include "ui/ui_system.h"

namespace adstest {

constexpr float kFrame = 0.1f;

using ironpaw::test::QuietLog;

inline void Frames(ironpaw::World& world, int count) {
    for (int i = 0; i < count; ++i)
        world.Tick(kFrame);
}

/// Ticks until `seconds` of real time have passed.
inline void Seconds(ironpaw::World& world, float seconds) {
    Frames(world, static_cast<int>(seconds / kFrame + 0.5f));
}

inline bool Visible(ironpaw::World& world, const std::string& name) {
    return ironpaw::ui::UiSystem::Of(world).FindElement(name) != nullptr;
}

/// A pointer goes down and up on the centre of the named element; the UI delivers it next frame,
/// which this runs.
inline bool Tap(ironpaw::World& world, const std::string& name) {
    auto& ui = ironpaw::ui::UiSystem::Of(world);
    ironpaw::ui::RectTransform* element = ui.FindElement(name);
    if (!element) return false;
    const ironpaw::Vector2 centre = element->ScreenRect().Center();
    ui.PointerDown(100, centre);
    ui.PointerUp(100, centre);
    world.Tick(kFrame);
    return true;
}

/// Text of the named element's Text component, or "" when there is none.
inline std::string TextOf(ironpaw::World& world, const std::string& name) {
    ironpaw::ui::RectTransform* element = ironpaw::ui::UiSystem::Of(world).FindElement(name);
    if (!element) return "";
    auto* text = element->Object().GetComponent<ironpaw::ui::Text>();
    return text ? text->text : "";
}

struct RecordingListener : ironpaw::ads::ISecondaryAdsListener {
    std::vector<std::string> calls;
    void OnSecondaryAdsReady(const std::string& p) override { calls.push_back("ready " + p); }
    void OnSecondaryAdsDidError(const std::string& m) override { calls.push_back("error " + m); }
    void OnSecondaryAdsDidStart(const std::string& p) override { calls.push_back("start " + p); }
    void OnSecondaryAdsDidFinish(const std::string& p, ironpaw::ads::ShowResult r) override {
        calls.push_back("finish " + p + " " + std::to_string(static_cast<int>(r)));
    }
};

}  // namespace adstest
