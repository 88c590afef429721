// Binds authored event-list calls to their targets' operations, once, at load.

#include <optional>

#include "runtime/event_list.h"
#include "runtime/scene_object.h"

namespace ironpaw::detail {

namespace {

const char* TakesWhat(ArgKind kind) {
    switch (kind) {
        case ArgKind::None:
            return "no argument";
        case ArgKind::Int:
            return "an integer";
        case ArgKind::Float:
            return "a number";
        case ArgKind::Bool:
            return "true or false";
        case ArgKind::String:
            return "a text";
        case ArgKind::Object:
            return "a scene object";
        case ArgKind::Component:
            return "a component";
        case ArgKind::Record:
            return "a record";
        case ArgKind::Typed:
            return "a value of its own type";
        case ArgKind::Several:
            return "several arguments";
    }
    return "?";
}

// The target's name for messages, as authored: `target: door` and `target: {ref: door}` both give
// "door".
std::string TargetLabel(const DataNode& targetNode) {
    if (targetNode.IsScalar()) return targetNode.scalar;
    if (const DataNode* ref = targetNode.Find("ref"); ref && ref->IsScalar()) return ref->scalar;
    return "?";
}

/// The operation named `op` on `target` and the object it must be called on; reports and returns
/// nothing when there is none or it is ambiguous.
std::optional<std::pair<EngineObject*, const OpInfo*>> FindOperation(EngineObject& target,
                                                                     const DataNode* componentNode,
                                                                     const DataNode& opNode,
                                                                     const std::string& label,
                                                                     LoadContext& ctx) {
    const TypeRegistry& registry = TypeRegistry::Instance();
    const std::string& op = opNode.scalar;
    SceneObject* object = dynamic_cast<SceneObject*>(&target);
    // With `component:` given, a target that is itself a component stands for its scene object, so
    // the call can reach a sibling component.
    if (!object)
        if (auto* c = dynamic_cast<Component*>(&target); c && componentNode) object = &c->Object();

    if (componentNode) {
        if (!componentNode->IsScalar()) {
            ctx.Error(*componentNode, "component: expected a type name");
            return std::nullopt;
        }
        const TypeInfo* wanted = registry.Find(componentNode->scalar);
        if (!wanted) {
            ctx.Error(*componentNode, "unknown component type '" + componentNode->scalar + "'");
            return std::nullopt;
        }
        if (object) {
            // The first component that is, or derives from, the wanted type decides. If it lacks
            // the operation that is an error, and later components are not tried.
            for (size_t i = 0; i < object->ComponentCount(); ++i) {
                Component& c = object->ComponentAt(i);
                const TypeInfo* type = registry.OfObject(c);
                if (!type || !type->IsA(*wanted)) continue;
                if (const OpInfo* found = type->FindOp(op))
                    return std::make_pair(static_cast<EngineObject*>(&c), found);
                ctx.Error(opNode, "unknown operation '" + op + "' of " + type->name);
                return std::nullopt;
            }
        }
        ctx.Error(*componentNode, "'" + label + "' has no component " + wanted->name);
        return std::nullopt;
    }

    // Neither a scene object nor narrowed by `component:`, so only the target's own type can
    // supply the operation.
    if (!object) {
        const TypeInfo* type = registry.OfObject(target);
        if (!type) {
            ctx.Error(opNode, "the type of '" + label + "' is not registered");
            return std::nullopt;
        }
        if (const OpInfo* found = type->FindOp(op)) return std::make_pair(&target, found);
        ctx.Error(opNode, "unknown operation '" + op + "' of " + type->name);
        return std::nullopt;
    }

    // An object: its own operations first, then the one component that has the operation.
    if (const TypeInfo* own = registry.OfObject(*object))
        if (const OpInfo* found = own->FindOp(op))
            return std::make_pair(static_cast<EngineObject*>(object), found);
    // The search goes on after a match so that an ambiguous name is reported with all its owners.
    // Two components of the same type count as two owners.
    std::optional<std::pair<EngineObject*, const OpInfo*>> match;
    std::string owners;
    int count = 0;
    for (size_t i = 0; i < object->ComponentCount(); ++i) {
        Component& c = object->ComponentAt(i);
        const TypeInfo* type = registry.OfObject(c);
        const OpInfo* found = type ? type->FindOp(op) : nullptr;
        if (!found) continue;
        // Keeps the first match, which is returned only if it stays the only one.
        if (count++ == 0) match = std::make_pair(static_cast<EngineObject*>(&c), found);
        owners += (owners.empty() ? "" : ", ") + type->name;
    }
    if (count == 1) return match;
    if (count == 0)
        ctx.Error(opNode,
                  "unknown operation '" + op + "': neither '" + label + "' nor its components have it");
    else
        ctx.Error(opNode, "operation '" + op + "' is ambiguous on '" + label + "' (" + owners +
                              "): name one with 'component:'");
    return std::nullopt;
}

// Checks the call's shape, then resolves the target, the operation and last the arguments, since
// each step needs the one before. An empty result means the reason has been reported.
std::optional<EventCall> BindCall(const DataNode& c, std::type_index dynamicType, LoadContext& ctx) {
    if (!c.IsMap()) {
        ctx.Error(c, "a call is a map {target: id, op: Name, arg: value}");
        return std::nullopt;
    }
    // An unknown key does not stop the checks, so the author also hears of other mistakes in the
    // same call; the call is dropped further down.
    bool ok = true;
    for (auto& [key, value] : c.entries) {
        if (key != "target" && key != "op" && key != "arg" && key != "args" && key != "component") {
            ctx.Error(value, "unknown key '" + key + "' in a call");
            ok = false;
        }
    }
    const DataNode* targetNode = c.Find("target");
    const DataNode* opNode = c.Find("op");
    const DataNode* componentNode = c.Find("component");
    const DataNode* argNode = c.Find("arg");
    const DataNode* argsNode = c.Find("args");
    if (argNode && argsNode) {
        ctx.Error(*argsNode, "a call has 'arg' (one argument) or 'args' (a list of them), not both");
        return std::nullopt;
    }
    if (!targetNode || targetNode->IsNull()) {
        ctx.Error(c, "the call has no target");
        return std::nullopt;
    }
    if (!opNode || !opNode->IsScalar() || opNode->scalar.empty()) {
        // A missing 'op' has no node of its own, so the error is placed on the call.
        ctx.Error(opNode ? *opNode : c, "the call has no operation name ('op')");
        return std::nullopt;
    }
    EngineObject* target = ctx.ResolveReference(*targetNode);
    // `ok` is tested only after the target was resolved, so a bad reference is reported along with
    // unknown keys.
    if (!target || !ok) return std::nullopt;  // reported

    const std::string label = TargetLabel(*targetNode);
    auto found = FindOperation(*target, componentNode, *opNode, label, ctx);
    if (!found) return std::nullopt;
    const OpInfo& op = *found->second;
    const std::string who = "operation '" + op.name + "' of '" + label + "'";

    EventCall call;
    call.target = Ref<EngineObject>(found->first);
    // Points at the registered OpInfo instead of copying it, so the registration must outlive the
    // call.
    call.op = &op;
    const size_t count = op.params.size();
    const std::string takes = count == 1 ? std::string("takes 1 argument ") + op.Signature()
                                         : "takes " + std::to_string(count) + " arguments " + op.Signature();
    // The list must have exactly one item per parameter; an empty list is valid for an operation
    // without parameters.
    if (argsNode) {
        if (!argsNode->IsSequence()) {
            ctx.Error(*argsNode, "args: a list of the operation's arguments, in order");
            return std::nullopt;
        }
        if (argsNode->items.size() != count) {
            ctx.Error(*argsNode, who + " " + takes + ", not " + std::to_string(argsNode->items.size()));
            return std::nullopt;
        }
        // Every argument is tried even after a failure, so that all the bad ones are reported in
        // one load.
        bool good = true;
        for (size_t i = 0; i < count; ++i) {
            // Names the argument's place for errors reported below. Leaving the loop body before
            // PopField would leave that name on the context for later errors.
            ctx.PushField("args[" + std::to_string(i) + "]");
            Value value;
            // A parameter without a loader has a type that cannot be written in a file.
            if (!op.params[i].load) {
                ctx.Error(argsNode->items[i], who + " takes the value its event list passes here");
                good = false;
            } else if (!op.params[i].load(argsNode->items[i], value, ctx)) {
                good = false;  // reported
            }
            call.arguments.push_back(std::move(value));
            ctx.PopField();
        }
        if (!good) return std::nullopt;
        return call;
    }
    // 'arg' is the short form for exactly one parameter; with more, the author is sent to 'args'.
    if (argNode) {
        if (count == 0) {
            ctx.Error(*argNode, who + " takes no argument");
            return std::nullopt;
        }
        if (count > 1) {
            ctx.Error(*argNode, who + " " + takes + ": give them as 'args: [...]'");
            return std::nullopt;
        }
        if (!op.params[0].load) {
            ctx.Error(*argNode, who + " cannot take an authored argument");
            return std::nullopt;
        }
        Value value;
        if (!op.params[0].load(*argNode, value, ctx)) return std::nullopt;  // reported
        call.arguments.push_back(std::move(value));
        return call;
    }
    // From here on no argument was authored: fine for an operation without parameters, otherwise
    // the event has to supply the value.
    if (count == 0) return call;
    if (count > 1) {
        ctx.Error(*opNode, who + " " + takes + ": give them as 'args: [...]'");
        return std::nullopt;
    }
    // A `void` dynamicType means that the list passes no value. The types must be identical, with
    // no conversion: a list passing a float does not feed an operation taking an int. An authored
    // 'arg' returned earlier, so it wins over the event's value.
    if (dynamicType != std::type_index(typeid(void)) && op.argType == dynamicType) {
        call.dynamic = true;
        return call;
    }
    // The two messages differ because the author's mistake does: here the list has nothing to
    // pass, below it passes the wrong type.
    if (dynamicType == std::type_index(typeid(void)))
        ctx.Error(*opNode, who + " takes " + TakesWhat(op.arg) + ": give it an 'arg'");
    else
        ctx.Error(*opNode, who + " takes " + TakesWhat(op.arg) +
                               ", not the value this event list passes: give it an 'arg' of that kind");
    return std::nullopt;
}

}  // namespace

// A call that fails to bind is reported and left out; the others stay in their authored order, so
// `out` can be shorter than the authored list.
void LoadEventCalls(const DataNode& n, std::vector<EventCall>& out, std::type_index dynamicType,
                    LoadContext& ctx) {
    out.clear();
    if (n.IsNull()) return;  // a missing list does nothing
    if (!n.IsSequence()) {
        ctx.Error(n, "expected a list of calls {target: id, op: Name}");
        return;
    }
    for (size_t i = 0; i < n.items.size(); ++i) {
        ctx.PushField("[" + std::to_string(i) + "]");
        if (auto call = BindCall(n.items[i], dynamicType, ctx)) out.push_back(std::move(*call));
        ctx.PopField();
    }
}

}  // namespace ironpaw::detail
