#pragma once
/// `EventList`: an authored, ordered list of calls, raised by `Invoke`.
///
/// Authored form: a sequence of calls, each `{target: id, op: Name, arg: value}` or
/// `{target: id, op: Name, args: [value, ...]}`; `target` is an object or component of the same
/// file (with `component: Type.Name` to pick a component of an object; without it, the object's
/// own operations and then its one component that has `op`).
/// `arg` is the static argument of an operation of one parameter; `args` lists one static argument
/// per parameter, in order, for an operation of any number of them
/// (`{target: body, op: LerpAnimatorLayerWeight, args: [1.0, 2, 0.5]}`). Without either, an
/// operation of one parameter whose type is the list's own argument type receives the value passed
/// to `Invoke`. Binding happens at load: an unknown target or operation, a wrong number of
/// arguments or an argument of the wrong kind is a load error. Code may add listeners too.
/// Calls whose target has been destroyed are skipped; a missing or empty list does nothing.

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>
#include <vector>

#include "runtime/reflection.h"

namespace ironpaw {

/// One bound authored call.
struct EventCall {
    Ref<EngineObject> target;
    const OpInfo* op = nullptr;
    /// One static argument per parameter of `op`.
    std::vector<Value> arguments;
    /// Receives the list's dynamic argument instead of `arguments`.
    bool dynamic = false;
};

namespace detail {
/// Loads authored calls; `dynamicType` is the list's argument type (void for none).
void LoadEventCalls(const DataNode& n, std::vector<EventCall>& out, std::type_index dynamicType,
                    LoadContext& ctx);
void CopyEventCalls(std::vector<EventCall>& dst, const std::vector<EventCall>& src, const CopyContext& ctx);
void InvokeEventCall(const EventCall& call, const void* dynamicArg);
/// Logs the exception a code listener threw (called from its catch block); the list goes on.
void ReportListenerFailure();
}  // namespace detail

template <class... A>
class EventList {
    static_assert(sizeof...(A) <= 1, "an event list passes at most one argument");

public:
    using Listener = std::function<void(const A&...)>;

    /// Calls every authored call, then every listener, in order.
    void Invoke(const A&... args) const {
        // Copies, so a call that changes this list does not disturb the walk.
        auto calls = calls_;
        for (const EventCall& call : calls) {
            if constexpr (sizeof...(A) == 1) {
                detail::InvokeEventCall(call, static_cast<const void*>(&args)...);
            } else {
                detail::InvokeEventCall(call, nullptr);
            }
        }
        auto listeners = listeners_;
        for (auto& [id, fn] : listeners)
            fn(args...);
    }
    /// Adds a code listener; the id removes it again.
    int AddListener(Listener fn) {
        listeners_.emplace_back(++nextId_, std::move(fn));
        return nextId_;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    /// Authored calls plus listeners.
    size_t Count() const { return calls_.size() + listeners_.size(); }
    bool Empty() const { return Count() == 0; }
    const std::vector<EventCall>& Calls() const { return calls_; }
    std::vector<EventCall>& MutableCalls() { return calls_; }

private:
    std::vector<EventCall> calls_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 0;
};

template <class... A>
struct FieldCodec<EventList<A...>> {
    static std::type_index DynamicType() {
        if constexpr (sizeof...(A) == 1) {
            using First = std::tuple_element_t<0, std::tuple<std::remove_cvref_t<A>...>>;
            return std::type_index(typeid(First));
        } else {
            return std::type_index(typeid(void));
        }
    }
    static void Load(const DataNode& n, EventList<A...>& out, LoadContext& ctx) {
        detail::LoadEventCalls(n, out.MutableCalls(), DynamicType(), ctx);
    }
    static void Copy(EventList<A...>& dst, const EventList<A...>& src, const CopyContext& ctx) {
        detail::CopyEventCalls(dst.MutableCalls(), src.Calls(), ctx);
    }
};

}  // namespace ironpaw
