// The frame loop: the one place that fixes the order of hooks within a frame (see component.h).

#include <algorithm>
#include <cmath>

#include "lifecycle.h"
#include "runtime/log.h"
#include "runtime/reflection.h"
#include "runtime/world.h"

namespace ironpaw {

using detail::Lifecycle;

namespace {

void RunStarts(World::Impl& impl) {
    if (impl.startQueue.empty()) return;
    auto queue = std::move(impl.startQueue);
    impl.startQueue.clear();
    for (auto& ref : queue)
        if (Component* c = ref.Get()) Lifecycle::RunStart(*c);
}

template <class F>
void Dispatch(World::Impl& impl, int list, const char* hook, F&& call) {
    // The list does not grow during the walk (joiners wait, see World::Impl), so its storage and
    // length stay put; leavers are nulled in place. One guard around the whole walk keeps the hot
    // loop tight; after a throw the walk goes on with the next component.
    impl.walking[list] = true;
    Component* const* items = impl.lists[list].data();
    const size_t count = impl.lists[list].size();
    size_t i = 0;
    while (i < count) {
        try {
            for (; i < count; ++i)
                if (Component* c = items[i]) call(*c);
        } catch (...) {
            // Rethrown inside the handler so that CallHook reports it with the component.
            if (Component* c = items[i]) CallHook(*c, hook, [] { throw; });
            ++i;
        }
    }
    impl.FinishWalk(list);
}

void RunSequences(World::Impl& impl, const Clock& clock, SequenceRunner::Phase phase) {
    auto& owners = impl.sequenceOwners;
    if (owners.empty()) return;
    for (size_t i = 0; i < owners.size(); ++i) {
        Component* c = owners[i].Get();
        if (!c) continue;
        auto& runners = Lifecycle::Sequences(*c);
        for (size_t j = 0; j < runners.size(); ++j) {
            SequenceRunner* r = runners[j].get();
            if (!r->Ready(clock, phase)) continue;
            bool finished = r->Resume(clock);
            // The runner may have been retired while it ran; look it up again before removing.
            if (finished) {
                auto& now = Lifecycle::Sequences(*c);
                auto it = std::find_if(now.begin(), now.end(), [&](auto& p) { return p.get() == r; });
                if (it != now.end()) {
                    now.erase(it);
                    if (&now == &runners) --j;
                }
            }
        }
    }
    std::erase_if(owners, [](const Ref<Component>& o) {
        Component* c = o.Get();
        if (!c) return true;
        if (!Lifecycle::Sequences(*c).empty()) return false;
        Lifecycle::SequenceListed(*c) = false;
        return true;
    });
}

void RunInvocations(World& world, World::Impl& impl) {
    if (impl.invocations.empty()) return;
    double now = world.Time().time;
    auto due = std::stable_partition(impl.invocations.begin(), impl.invocations.end(),
                                     [&](const World::Impl::Invocation& i) { return i.at > now; });
    std::vector<World::Impl::Invocation> ready(std::make_move_iterator(due),
                                               std::make_move_iterator(impl.invocations.end()));
    impl.invocations.erase(due, impl.invocations.end());
    for (auto& inv : ready) {
        Component* c = inv.target.Get();
        if (!c || c->IsDestroying()) continue;
        const TypeInfo* type = TypeRegistry::Instance().OfObject(*c);
        const OpInfo* op = type ? type->FindOp(inv.op) : nullptr;
        if (!op || op->arg != ArgKind::None) {
            Log::Error("Trying to Invoke method: " + (type ? type->name : std::string("?")) + "." + inv.op +
                       " couldn't be called.");
            continue;
        }
        CallHook(*c, "Invoke", [&] { op->invoke(*c, Value{}); });
    }
}

void RunDelayedDestroys(World& world, World::Impl& impl) {
    if (impl.delayedDestroys.empty()) return;
    double now = world.Time().time;
    std::vector<Ref<EngineObject>> due;
    std::erase_if(impl.delayedDestroys, [&](const World::Impl::Delayed& d) {
        if (!d.target) return true;
        if (d.at > now) return false;
        due.push_back(d.target);
        return true;
    });
    for (auto& r : due)
        if (EngineObject* o = r.Get()) world.Destroy(*o);
}

// Systems made inside a phase (the first collider of a world, say) join from the next phase on.
template <class F>
void ForEachSystem(World::Impl& impl, F&& call) {
    if (impl.systemOrder.empty()) return;
    // A reused buffer: copying the list keeps its capacity, so no phase allocates. Phases never
    // nest, so one buffer serves them all.
    impl.systemWalk.assign(impl.systemOrder.begin(), impl.systemOrder.end());
    for (WorldSystem* s : impl.systemWalk)
        call(*s);
}

}  // namespace

void World::Tick(float realDeltaSeconds) {
    Impl& impl = *impl_;
    if (!std::isfinite(realDeltaSeconds) || realDeltaSeconds < 0) realDeltaSeconds = 0;
    if (!std::isfinite(clock_.timeScale) || clock_.timeScale < 0) clock_.timeScale = 0;
    if (!(clock_.fixedDeltaTime > 0)) clock_.fixedDeltaTime = 0.02f;

    float cut = std::min(realDeltaSeconds, clock_.maximumDeltaTime);
    clock_.unscaledDeltaTime = realDeltaSeconds;
    clock_.deltaTime = cut * clock_.timeScale;
    clock_.time += clock_.deltaTime;
    clock_.unscaledTime += realDeltaSeconds;
    clock_.realtimeSinceStartup += realDeltaSeconds;
    ++clock_.frameCount;

    // 1. Input.
    ForEachSystem(impl, [](WorldSystem& s) { s.OnInput(); });

    // 2. Fixed steps.
    RunStarts(impl);
    clock_.fixedAccumulator += clock_.deltaTime;
    const float frameDelta = clock_.deltaTime;
    while (clock_.fixedAccumulator >= clock_.fixedDeltaTime * 0.9999) {
        clock_.fixedAccumulator -= clock_.fixedDeltaTime;
        clock_.inFixedStep = true;
        clock_.deltaTime = clock_.fixedDeltaTime;
        clock_.fixedTime += clock_.fixedDeltaTime;
        RunStarts(impl);
        Dispatch(impl, Impl::Fixed, "OnFixedUpdate", [](Component& c) { c.OnFixedUpdate(); });
        ForEachSystem(impl, [this](WorldSystem& s) { s.OnFixedStep(clock_.fixedDeltaTime); });
        RunSequences(impl, clock_, SequenceRunner::Phase::FixedStep);
        clock_.inFixedStep = false;
        clock_.deltaTime = frameDelta;
    }

    // 3. Per-frame hooks.
    RunStarts(impl);
    Dispatch(impl, Impl::Update, "OnUpdate", [](Component& c) { c.OnUpdate(); });

    // 4. Scene loads, delayed calls, sequences.
    if (impl.sceneManager) impl.sceneManager->Update();
    RunInvocations(*this, impl);
    RunDelayedDestroys(*this, impl);
    RunSequences(impl, clock_, SequenceRunner::Phase::Frame);

    // 5. Animation.
    ForEachSystem(impl, [](WorldSystem& s) { s.OnAnimate(); });

    // 6. Late hooks.
    Dispatch(impl, Impl::Late, "OnLateUpdate", [](Component& c) { c.OnLateUpdate(); });
    ForEachSystem(impl, [](WorldSystem& s) { s.OnLate(); });

    // 7. End of frame.
    RunSequences(impl, clock_, SequenceRunner::Phase::EndOfFrame);

    // 8. Deferred destruction (destruction hooks may destroy more).
    impl.retiredRunners.clear();
    while (!impl.destroyQueue.empty()) {
        auto queue = std::move(impl.destroyQueue);
        impl.destroyQueue.clear();
        for (auto& ref : queue)
            if (EngineObject* o = ref.Get()) DestroyImmediate(*o);
    }
    impl.retiredRunners.clear();
    while (!impl.deferred.empty()) {
        auto fns = std::move(impl.deferred);
        impl.deferred.clear();
        for (auto& fn : fns)
            fn();
    }

    // 9. Render.
    ForEachSystem(impl, [](WorldSystem& s) { s.OnRender(); });
}

}  // namespace ironpaw
