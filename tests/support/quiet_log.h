#pragma once
// Keeps a test's expected warnings and errors off the console and captures them instead.

#include "runtime/log.h"

namespace ironpaw::test {

/// While it lives, log messages go to `sink` and not to stderr. On the way out the console is on
/// again and logging is enabled (a test may have switched it off).
struct QuietLog {
    CapturingLogSink sink;
    Log::SinkGuard guard{sink};
    QuietLog() { Log::SetConsoleEnabled(false); }
    ~QuietLog() {
        Log::SetConsoleEnabled(true);
        Log::SetEnabled(true);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

}  // namespace ironpaw::test
