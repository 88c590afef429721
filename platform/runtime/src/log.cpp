/*
 * Counts log messages and passes them on to the console and to the registered sinks. The level
 * functions all end in Write; the overloads that take a context object first put that object's
 * name in front of the text. One process-wide state holds the switches, the counters and the sink
 * list, and one mutex guards it, so messages from several threads come out one at a time. A sink
 * receives messages only while a SinkGuard keeps it registered, which lets a capturing sink
 * collect the output of a stretch of code for later searches.
 */
#include "runtime/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "runtime/asset_record.h"
#include "runtime/scene_object.h"
#include "runtime/type_registry.h"

namespace ironpaw {

namespace {
struct LogState {
    std::mutex mutex;  // scene files are parsed off the main thread and may report
    std::vector<LogSink*> sinks;
    bool enabled = true;
    bool console = true;
    int errors = 0;
    int warnings = 0;
};
LogState& State() {
    // A function-local static is built on first use, so code that logs while other globals are
    // still being initialised finds it ready.
    static LogState state;
    return state;
}
const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}
}  // namespace

void CapturingLogSink::Write(LogLevel level, std::string_view message) {
    // The text is copied because the view may point into a temporary, such as the string built in
    // WriteAbout.
    entries_.push_back({level, std::string(message)});
}

bool CapturingLogSink::Has(LogLevel level, std::string_view message) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.level == level && e.message == message; });
}

bool CapturingLogSink::HasContaining(LogLevel level, std::string_view part) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.level == level && e.message.find(part) != std::string::npos;
    });
}

int CapturingLogSink::Count(LogLevel level) const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.level == level; }));
}

namespace Log {

void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Counted before the enabled check, so silenced errors and warnings still show in ErrorCount
    // and WarningCount.
    if (level == LogLevel::Error) ++s.errors;
    if (level == LogLevel::Warning) ++s.warnings;
    if (!s.enabled) return;
    if (s.console) {
        // A string_view need not end in a null byte, so its length is passed along with the
        // pointer.
        std::fprintf(stderr, "[%s] %.*s\n", Prefix(level), static_cast<int>(message.size()), message.data());
    }
    // Sinks run with the mutex held, so a sink must not log or create a SinkGuard from its own
    // Write: the mutex is not recursive.
    for (LogSink* sink : s.sinks)
        sink->Write(level, message);
}

// A component is named by its object's path plus its type name in brackets, or "component" when
// the type is not registered. An asset without a path falls back to its name.
std::string ContextName(const EngineObject& context) {
    if (auto* object = dynamic_cast<const SceneObject*>(&context)) return object->Path();
    if (auto* component = dynamic_cast<const Component*>(&context)) {
        const TypeInfo* type = TypeRegistry::Instance().OfObject(*component);
        return component->Object().Path() + " (" + (type ? type->name : std::string("component")) + ")";
    }
    if (auto* record = dynamic_cast<const AssetRecord*>(&context))
        return record->AssetPath().empty() ? record->Name() : record->AssetPath();
    return context.Name();
}

namespace {
void WriteAbout(LogLevel level, std::string_view message, const EngineObject* context) {
    if (!context) {
        Write(level, message);
        return;
    }
    Write(level, ContextName(*context) + ": " + std::string(message));
}
}  // namespace

void Info(std::string_view message, const EngineObject* context) {
    WriteAbout(LogLevel::Info, message, context);
}
void Warning(std::string_view message, const EngineObject* context) {
    WriteAbout(LogLevel::Warning, message, context);
}
void Error(std::string_view message, const EngineObject* context) {
    WriteAbout(LogLevel::Error, message, context);
}

void Info(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Warning(std::string_view message) {
    Write(LogLevel::Warning, message);
}
void Error(std::string_view message) {
    Write(LogLevel::Error, message);
}

void SetEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().enabled = enabled;
}
bool Enabled() {
    std::lock_guard lock(State().mutex);
    return State().enabled;
}
void SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().console = enabled;
}

// Only a pointer is kept, so the sink must outlive the guard.
SinkGuard::SinkGuard(LogSink& sink) : sink_(&sink) {
    std::lock_guard lock(State().mutex);
    State().sinks.push_back(sink_);
}
SinkGuard::~SinkGuard() {
    std::lock_guard lock(State().mutex);
    auto& sinks = State().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

int ErrorCount() {
    std::lock_guard lock(State().mutex);
    return State().errors;
}
int WarningCount() {
    std::lock_guard lock(State().mutex);
    return State().warnings;
}
void ResetCounts() {
    std::lock_guard lock(State().mutex);
    State().errors = 0;
    State().warnings = 0;
}

}  // namespace Log
}  // namespace ironpaw
