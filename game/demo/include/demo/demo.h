#pragma once
// The start-up demo scene's behaviours: a spawner that instantiates a template on a timer, a
// counter that event lists feed, and a spinner. They show templates, sequences and event lists
// working together until the game's own scenes take build index 0.

#include <memory>

#include "runtime/runtime.h"

class DemoSpinner : public ironpaw::Component {
public:
    /// Degrees per second about the object's up axis.
    float degreesPerSecond = 90;
    void OnUpdate() override;
};

class DemoSpawner : public ironpaw::Component {
public:
    std::shared_ptr<ironpaw::Template> prefab;
    /// Seconds (scaled) between spawns. [Limit: > 0]
    float interval = 0.5f;
    int count = 5;
    /// Raised after each spawn with the number spawned so far.
    ironpaw::EventList<int> onSpawned;
    ironpaw::EventList<> onFinished;
    void OnStart() override;

private:
    ironpaw::Sequence SpawnAll();
};

/// Moves its object on the ground plane by the "Horizontal" and "Vertical" axes (keyboard,
/// gamepad, the touch stick or a script).
class DemoMover : public ironpaw::Component {
public:
    /// Metres per second at full deflection.
    float speed = 3;
    void OnUpdate() override;
};

/// Shows what the demo's UI controls report in a text on the same object.
class DemoLabel : public ironpaw::Component {
public:
    std::string prefix;
    int clicks = 0;
    void ShowValue(float value);
    void ShowState(bool on);
    void CountClick();

private:
    void Show(const std::string& text);
};

class DemoCounter : public ironpaw::Component {
public:
    int total = 0;
    void Add(int amount);
    void Report();
};
