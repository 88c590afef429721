#pragma once
// Collects the per-frame figures of a run: main-thread CPU time, draw calls and triangles.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/runner.h"

namespace ironpaw::detail {

class FrameStatsCollector {
public:
    /// Untimed, frames and counts are kept but CPU times read 0: the thread's CPU clock is a system
    /// call, which a plain headless run need not pay every frame.
    explicit FrameStatsCollector(bool timed = true);
    /// Starts timing a frame (main thread CPU time).
    void BeginFrame();
    /// Ends the frame begun last, with the renderer's counts of that frame.
    void EndFrame(const FrameCounts& counts);
    /// Counts a frame whose CPU time is known.
    void Add(double cpuMs, const FrameCounts& counts);
    /// Every frame of the run.
    FrameStats Summary() const;
    /// The last `kRecent` frames, for a live display.
    FrameStats Recent() const;

    static constexpr size_t kRecent = 120;

private:
    // CPU time per frame in whole microseconds, as a histogram: exact medians and percentiles for
    // runs of any length in fixed memory. Frames over the last bucket count there; the maximum is
    // kept exactly. The buckets come in pages made when a frame first lands in them: a run's frames
    // cluster in a few milliseconds, so the whole range (800 KB) is never held.
    static constexpr size_t kBuckets = 200'000;  // 0.2 s
    static constexpr size_t kPageBuckets = 1024;
    using Page = std::array<uint32_t, kPageBuckets>;
    std::vector<std::unique_ptr<Page>> pages_;
    bool timed_;
    int64_t frames_ = 0;
    double maxMs_ = 0;
    int64_t drawCallsTotal_ = 0, trianglesTotal_ = 0;
    int drawCallsMax_ = 0;
    int64_t trianglesMax_ = 0;
    struct Sample {
        float cpuMs;
        int drawCalls;
        int64_t triangles;
    };
    std::vector<Sample> recent_;
    size_t recentNext_ = 0;
    int64_t startNs_ = 0;
};

/// Peak resident memory of the process so far, in MiB.
double PeakMemoryMiB();

}  // namespace ironpaw::detail
