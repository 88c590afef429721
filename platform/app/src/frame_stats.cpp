/*
 * Measures the CPU time of each frame and turns it, with the renderer's counts, into run-wide and
 * recent figures. BeginFrame and EndFrame bracket a frame on one thread, and EndFrame passes the
 * difference to Add. Add feeds both a histogram of one-microsecond buckets, which Summary reads
 * for the whole run, and a ring of the latest samples, which Recent reads. Histogram pages are
 * allocated on first use, so memory follows the spread of frame times and not the length of the
 * run.
 */
#include "frame_stats.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ironpaw {

std::string FrameStats::Line() const {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "stats: frames=%lld cpu_ms median=%.3f p99=%.3f max=%.3f draw_calls mean=%.1f max=%d "
                  "triangles mean=%.0f max=%lld peak_memory_mib=%.1f",
                  static_cast<long long>(frames), cpuMedianMs, cpuP99Ms, cpuMaxMs, drawCallsMean,
                  drawCallsMax, trianglesMean, static_cast<long long>(trianglesMax), peakMemoryMiB);
    return buf;
}

namespace detail {

namespace {
int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

double PeakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The page count is rounded up so a partly filled last page still exists: 10 buckets in pages of 4
// would give (10 + 3) / 4 = 3.
FrameStatsCollector::FrameStatsCollector(bool timed)
    : pages_((kBuckets + kPageBuckets - 1) / kPageBuckets), timed_(timed) {
    recent_.reserve(kRecent);
}

void FrameStatsCollector::BeginFrame() {
    if (timed_) startNs_ = ThreadCpuNs();
}

void FrameStatsCollector::EndFrame(const FrameCounts& counts) {
    // An untimed collector records 0 ms but still gathers the draw calls and triangles.
    Add(timed_ ? static_cast<double>(ThreadCpuNs() - startNs_) / 1e6 : 0.0, counts);
}

void FrameStatsCollector::Add(double ms, const FrameCounts& counts) {
    // The fraction is cut off: 2.3456 ms lands in bucket 2345. Longer frames than the histogram
    // covers share the last bucket, while maxMs_ keeps their real time.
    size_t micros = static_cast<size_t>(std::max(0.0, std::min(ms * 1000.0, double(kBuckets - 1))));
    std::unique_ptr<Page>& page = pages_[micros / kPageBuckets];
    if (!page) page = std::make_unique<Page>();  // value-initialised: zero counts
    ++(*page)[micros % kPageBuckets];
    ++frames_;
    maxMs_ = std::max(maxMs_, ms);
    drawCallsTotal_ += counts.drawCalls;
    trianglesTotal_ += counts.triangles;
    drawCallsMax_ = std::max(drawCallsMax_, counts.drawCalls);
    trianglesMax_ = std::max(trianglesMax_, counts.triangles);
    Sample s{static_cast<float>(ms), counts.drawCalls, counts.triangles};
    if (recent_.size() < kRecent)
        recent_.push_back(s);
    else
        recent_[recentNext_] = s;
    // Advances during filling too, so it is back at 0 when the ring becomes full and from then on
    // points at the oldest sample.
    recentNext_ = (recentNext_ + 1) % kRecent;
}

FrameStats FrameStatsCollector::Summary() const {
    FrameStats out;
    out.frames = frames_;
    out.peakMemoryMiB = PeakMemoryMiB();
    // Leaves the time and count figures at zero and avoids dividing by zero below.
    if (frames_ == 0) return out;
    // The frame at a rank, counted from 1 (nearest rank).
    auto at = [&](double fraction) {
        // With 150 frames, 0.99 gives 148.5 and so rank 149. The walk below adds up bucket counts
        // until it reaches that rank, and the bucket's index in microseconds is the answer.
        int64_t rank =
            std::max<int64_t>(1, static_cast<int64_t>(std::ceil(fraction * static_cast<double>(frames_))));
        int64_t seen = 0;
        for (size_t p = 0; p < pages_.size(); ++p) {
            if (!pages_[p]) continue;
            for (size_t i = 0; i < kPageBuckets; ++i) {
                seen += (*pages_[p])[i];
                if (seen >= rank) return static_cast<double>(p * kPageBuckets + i) / 1000.0;
            }
        }
        return maxMs_;
    };
    out.cpuMedianMs = at(0.5);
    out.cpuP99Ms = at(0.99);
    out.cpuMaxMs = maxMs_;
    out.drawCallsMean = static_cast<double>(drawCallsTotal_) / static_cast<double>(frames_);
    out.drawCallsMax = drawCallsMax_;
    out.trianglesMean = static_cast<double>(trianglesTotal_) / static_cast<double>(frames_);
    out.trianglesMax = trianglesMax_;
    return out;
}

FrameStats FrameStatsCollector::Recent() const {
    FrameStats out;
    out.frames = static_cast<int64_t>(recent_.size());
    out.peakMemoryMiB = PeakMemoryMiB();
    if (recent_.empty()) return out;
    // Sorting needs a copy, because recent_ must keep its ring order for Add.
    std::vector<float> times;
    times.reserve(recent_.size());
    double draws = 0, triangles = 0;
    for (const Sample& s : recent_) {
        times.push_back(s.cpuMs);
        draws += s.drawCalls;
        triangles += static_cast<double>(s.triangles);
        out.drawCallsMax = std::max(out.drawCallsMax, s.drawCalls);
        out.trianglesMax = std::max(out.trianglesMax, s.triangles);
    }
    std::sort(times.begin(), times.end());
    auto rank = [&](double fraction) {
        size_t r = static_cast<size_t>(std::ceil(fraction * static_cast<double>(times.size())));
        // Turns the rank into an index: of 120 samples, 0.99 gives 118.8, rank 119, index 118. The
        // clamp keeps it inside the list.
        return static_cast<double>(times[std::clamp<size_t>(r, 1, times.size()) - 1]);
    };
    out.cpuMedianMs = rank(0.5);
    out.cpuP99Ms = rank(0.99);
    out.cpuMaxMs = times.back();
    out.drawCallsMean = draws / static_cast<double>(recent_.size());
    out.trianglesMean = triangles / static_cast<double>(recent_.size());
    return out;
}

}  // namespace detail
}  // namespace ironpaw
