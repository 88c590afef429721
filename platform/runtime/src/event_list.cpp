/*
 * Copies and runs the calls of an event list, logging what calls and listeners throw instead of
 * passing it on.
 */
#include "runtime/event_list.h"

#include "runtime/log.h"

namespace ironpaw::detail {

// Targets and object arguments go through ctx.Remap; a reference that is already empty is copied
// as it is.
void CopyEventCalls(std::vector<EventCall>& dst, const std::vector<EventCall>& src, const CopyContext& ctx) {
    dst.clear();
    for (const EventCall& call : src) {
        EventCall copy = call;
        if (EngineObject* t = call.target.Get()) copy.target = Ref<EngineObject>(ctx.Remap(t));
        for (Value& argument : copy.arguments)
            if (auto* r = std::get_if<Ref<EngineObject>>(&argument))
                if (EngineObject* a = r->Get()) argument = Ref<EngineObject>(ctx.Remap(a));
        dst.push_back(std::move(copy));
    }
}

void InvokeEventCall(const EventCall& call, const void* dynamicArg) {
    EngineObject* target = call.target.Get();
    if (!target || !call.op) return;
    try {
        // A dynamic call passes on the value given by the event; the others use their authored
        // arguments.
        if (call.dynamic) {
            if (dynamicArg && call.op->invokeTyped) call.op->invokeTyped(*target, dynamicArg);
        } else if (call.op->invokeWith) {
            call.op->invokeWith(*target, call.arguments);
        }
    } catch (const std::exception& e) {
        Log::Error("exception in event call " + call.op->name + ": " + e.what());
    } catch (...) {
        Log::Error("exception in event call " + call.op->name);
    }
}

void ReportListenerFailure() {
    try {
        // Rethrows the exception being handled to learn its type, so this must be called from
        // inside a catch block. Anywhere else it ends the program.
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("exception in an event listener: ") + e.what());
    } catch (...) {
        Log::Error("exception in an event listener");
    }
}

}  // namespace ironpaw::detail
