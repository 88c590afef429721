/*
 * Moves objects per frame, spawns copies on a timer and shows or logs reported values. Spinner and
 * mover scale by the frame's delta time, so their pace does not depend on frame rate. The spawner
 * starts one sequence in `OnStart` and raises its event lists from there; label and counter only
 * act when called.
 */
#include "demo/demo.h"

#include <cstdio>

#include "input/input.h"
#include "ui/elements.h"

using namespace ironpaw;

void DemoSpinner::OnUpdate() {
    Object().Rotate({0, degreesPerSecond * GetWorld().Time().deltaTime, 0});
}

void DemoSpawner::OnStart() {
    if (!prefab) {
        Log::Warning("DemoSpawner has no prefab");
        return;
    }
    StartSequence(SpawnAll());
}

Sequence DemoSpawner::SpawnAll() {
    // With interval 0.5 and count 5, copies come roughly 0.5 to 2.5 seconds after the start, at x
    // offsets 1.5 to 7.5 from wherever the spawner then is.
    for (int i = 1; i <= count; ++i) {
        co_await WaitSeconds(interval);
        Vector3 at = Object().Position() + Vector3(static_cast<float>(i) * 1.5f, 0, 0);
        GetWorld().Instantiate(*prefab, at, Quaternion::Identity());
        onSpawned.Invoke(i);
    }
    // Also raised when `count` is zero or negative, since the loop is then skipped.
    onFinished.Invoke();
}

void DemoMover::OnUpdate() {
    Input& input = Input::Of(GetWorld());
    Vector3 move{input.GetAxis("Horizontal"), 0, input.GetAxis("Vertical")};
    // Clamping keeps diagonals from being faster: (1, 0, 1) has length 1.41 and is cut to 1, while
    // a half deflection passes unchanged.
    Object().Translate(Vector3::ClampMagnitude(move, 1) * speed * GetWorld().Time().deltaTime);
}

void DemoLabel::Show(const std::string& text) {
    if (auto* t = Object().GetComponent<ui::Text>()) t->SetText(prefix + text);
    Log::Info("Demo label: " + prefix + text);
}

void DemoLabel::ShowValue(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    Show(buf);
}

void DemoLabel::ShowState(bool on) {
    Show(on ? "on" : "off");
}

void DemoLabel::CountClick() {
    Show(std::to_string(++clicks));
}

void DemoCounter::Add(int amount) {
    total += amount;
}

void DemoCounter::Report() {
    Log::Info("Demo counter: " + std::to_string(total));
}

IRONPAW_REFLECT(DemoSpinner, "Demo.DemoSpinner").Field("degreesPerSecond", &DemoSpinner::degreesPerSecond);
IRONPAW_REFLECT(DemoSpawner, "Demo.DemoSpawner")
    .Field("prefab", &DemoSpawner::prefab)
    .Field("interval", &DemoSpawner::interval)
    .Field("count", &DemoSpawner::count)
    .Field("onSpawned", &DemoSpawner::onSpawned)
    .Field("onFinished", &DemoSpawner::onFinished);
IRONPAW_REFLECT(DemoMover, "Demo.DemoMover").Field("speed", &DemoMover::speed);
IRONPAW_REFLECT(DemoLabel, "Demo.DemoLabel")
    .Field("prefix", &DemoLabel::prefix)
    .Op("ShowValue", &DemoLabel::ShowValue)
    .Op("ShowState", &DemoLabel::ShowState)
    .Op("CountClick", &DemoLabel::CountClick);
IRONPAW_REFLECT(DemoCounter, "Demo.DemoCounter")
    .Field("total", &DemoCounter::total)
    .Op("Add", &DemoCounter::Add)
    .Op("Report", &DemoCounter::Report);
