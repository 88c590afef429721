#pragma once
// Private state of the world: dispatch lists, queues and the sequence runners.

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/assets.h"
#include "runtime/log.h"
#include "runtime/scene_manager.h"
#include "runtime/world.h"

namespace ironpaw {

/// Drives one started sequence and the nested sequences it awaits.
class SequenceRunner {
public:
    explicit SequenceRunner(Sequence::Handle root);
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    enum class Phase { Frame, FixedStep, EndOfFrame };
    /// Resumes until the next wait; true when the sequence has finished.
    bool Resume(const Clock& clock);
    /// Whether its wait is over in this phase.
    bool Ready(const Clock& clock, Phase phase) const;
    bool Finished() const { return stack_.empty(); }
    std::weak_ptr<bool> AliveToken() const { return alive_; }
    /// Stopped: reported as not running at once, destroyed later at a safe point.
    void Retire() { *alive_ = false; }

private:
    std::vector<Sequence::Handle> stack_;  // the root first, the innermost awaited last
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Wait wait_;
    double resumeAt_ = 0;
    long suspendedFrame_ = 0;
};

struct World::Impl {
    enum List { Update = 0, Late = 1, Fixed = 2 };
    std::vector<Component*> lists[3];
    bool listHoles[3] = {false, false, false};
    // While a list is being walked it never grows (so the walk can keep its pointers): components
    // that join then wait here, with list index -(position + 2), and join after the walk.
    bool walking[3] = {false, false, false};
    std::vector<Component*> joining[3];
    void FinishWalk(int list);
    std::vector<Ref<Component>> startQueue;
    std::vector<Ref<EngineObject>> destroyQueue;
    struct Delayed {
        Ref<EngineObject> target;
        double at;
    };
    std::vector<Delayed> delayedDestroys;
    struct Invocation {
        Ref<Component> target;
        std::string op;
        double at;
    };
    std::vector<Invocation> invocations;
    std::vector<Ref<Component>> sequenceOwners;
    std::vector<std::unique_ptr<SequenceRunner>> retiredRunners;
    std::vector<std::function<void()>> deferred;
    std::vector<WorldSystem*> systemOrder;
    std::vector<WorldSystem*> systemWalk;  // the copy a phase walks
    std::unique_ptr<SceneManager> sceneManager;
    std::unique_ptr<AssetDatabase> assets;
    uint64_t nextSceneHandle = 1;

    void AddToLists(Component& c);
    void RemoveFromLists(Component& c);
    void Compact(int list);
};

/// Calls a hook, turning an escaping exception into a logged error.
template <class F>
void CallHook(Component& c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string("exception in ") + hook + " of " + c.Object().Name() + ": " + e.what());
    } catch (...) {
        Log::Error(std::string("exception in ") + hook + " of " + c.Object().Name());
    }
}

}  // namespace ironpaw
