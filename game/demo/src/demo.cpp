#include "demo/demo.h"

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
    for (int i = 1; i <= count; ++i) {
        co_await WaitSeconds(interval);
        Vector3 at = Object().Position() + Vector3(static_cast<float>(i) * 1.5f, 0, 0);
        GetWorld().Instantiate(*prefab, at, Quaternion::Identity());
        onSpawned.Invoke(i);
    }
    onFinished.Invoke();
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
IRONPAW_REFLECT(DemoCounter, "Demo.DemoCounter")
    .Field("total", &DemoCounter::total)
    .Op("Add", &DemoCounter::Add)
    .Op("Report", &DemoCounter::Report);
