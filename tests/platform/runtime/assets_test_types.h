#pragma once
// Small component and record types that the asset-loading tests author files against.

#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace assets_test {

using namespace ironpaw;

struct Level : AssetRecord {
    int number = 0;
    std::vector<int> scores;
    std::shared_ptr<Template> body;
    std::shared_ptr<Level> next;
};

struct Other : AssetRecord {};

enum class Mode { Walk, Run };

struct Waypoint {
    Vector3 at;
    float wait = 1;
};

/// Every hook it sees, in order, for all probes ("Name:Hook"); also counts constructions so that
/// a test can see how many objects a frame created.
struct ProbeLog {
    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }
    /// First-frame hooks run, with the number of recorded events when the first one ran.
    static int& Started() {
        static int count = 0;
        return count;
    }
    static size_t& EventsAtFirstStart() {
        static size_t count = 0;
        return count;
    }
    static int& Constructed() {
        static int count = 0;
        return count;
    }
    static void Reset() {
        Events().clear();
        Started() = 0;
        EventsAtFirstStart() = 0;
        Constructed() = 0;
    }
};

class Probe : public Component {
public:
    Probe() { ++ProbeLog::Constructed(); }
    void OnCreate() override { Record("OnCreate"); }
    void OnActivate() override { Record("OnActivate"); }
    void OnStart() override {
        if (ProbeLog::Started()++ == 0) ProbeLog::EventsAtFirstStart() = ProbeLog::Events().size();
    }
    void OnDeactivate() override { Record("OnDeactivate"); }
    void OnDestroy() override { Record("OnDestroy"); }

private:
    void Record(const char* hook) { ProbeLog::Events().push_back(Object().Name() + ":" + hook); }
};

class Door : public Component {
public:
    float openAngle = 90;
    bool locked = false;
    Mode mode = Mode::Walk;
    Color tint;
    std::string label;
    LayerMask mask;
    Quaternion facing;
    Ref<SceneObject> target;
    Ref<Door> partner;
    std::shared_ptr<Level> level;
    std::shared_ptr<Template> spawn;
    std::vector<Waypoint> path;
    EventList<> onOpen;
    EventList<int> onCount;

    int opened = 0;
    int lastScore = -1;
    SceneObject* greeted = nullptr;
    Door* linked = nullptr;
    Level* usedLevel = nullptr;

    void Open() { ++opened; }
    void SetLocked(bool value) { locked = value; }
    void AddScore(int score) { lastScore = score; }
    void Greet(SceneObject* who) { greeted = who; }
    void Link(Door* other) { linked = other; }
    void UseLevel(Level* l) { usedLevel = l; }
};

/// Fields of every width, for range checks.
class Gauge : public Component {
public:
    int32_t count = 0;
    uint8_t level = 0;
    uint32_t flags = 0;
    int64_t big = 0;
    float ratio = 0;
    double precise = 0;
    Vector3 at;
    Vector2Int cell;
    LayerMask mask;
};

/// Shares the operation name "Open" with `Door`, so a call on an object with both is ambiguous.
class Lamp : public Component {
public:
    int lit = 0;
    void Open() { ++lit; }
};

}  // namespace assets_test
