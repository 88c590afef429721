#pragma once
/// The engine log: three levels, an engine-wide switch, and sinks.
///
/// Game code reports failures here with fixed texts and returns early; it does not throw.
/// The default sink prints to stderr. Tests install a `CapturingLogSink` to assert on messages.
///
/// A message may name the object it concerns (`Log::Warning("No target set", this)`); its path
/// then leads the message: "Level 1/Door/Hinge (KRTOOLS.Gameplay.Door): No target set" for a
/// component, the object's path for a scene object, the file (or name) for a record.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ironpaw {

class EngineObject;

enum class LogLevel { Info, Warning, Error };

/// Receives every message that passes the engine log switch.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view message) = 0;
};

/// Keeps every message, for tests.
class CapturingLogSink : public LogSink {
public:
    struct Entry {
        LogLevel level;
        std::string message;
    };
    void Write(LogLevel level, std::string_view message) override;
    const std::vector<Entry>& Entries() const { return entries_; }
    /// True when some message of this level equals `message` exactly.
    bool Has(LogLevel level, std::string_view message) const;
    /// True when some message of this level contains `part`.
    bool HasContaining(LogLevel level, std::string_view part) const;
    int Count(LogLevel level) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

/// The log service. Messages go to the installed sinks while the switch is on; counts of warnings
/// and errors are kept even while it is off, so a headless run can fail on an error.
namespace Log {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);
/// The same about `context` (nullptr: none), whose path leads the message.
void Info(std::string_view message, const EngineObject* context);
void Warning(std::string_view message, const EngineObject* context);
void Error(std::string_view message, const EngineObject* context);
/// How a context is named: "Root/Child", "Root/Child (Type.Name)", or a record's file.
std::string ContextName(const EngineObject& context);

/// The engine log switch: off, no sink receives anything.
void SetEnabled(bool enabled);
bool Enabled();

/// Adds a sink next to the default one; the returned guard removes it again.
class SinkGuard {
public:
    explicit SinkGuard(LogSink& sink);
    ~SinkGuard();
    SinkGuard(const SinkGuard&) = delete;
    SinkGuard& operator=(const SinkGuard&) = delete;

private:
    LogSink* sink_;
};
/// Silences the stderr sink (tests that expect errors keep their output readable).
void SetConsoleEnabled(bool enabled);

int ErrorCount();
int WarningCount();
void ResetCounts();
}  // namespace Log

}  // namespace ironpaw
