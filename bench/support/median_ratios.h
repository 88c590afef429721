#pragma once
// Shared pieces of the benchmarks that compare two sides in one run: baking their navigation mesh
// once, and a reporter that prints the table as usual and then, for each pair, the CPU time of one
// side over the other's (CPU time, as other builds on the machine make wall time noisy). With
// --benchmark_repetitions each side is the median of its repetitions, so a ratio is the ratio of
// medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "navigation/nav_mesh.h"

namespace ironpaw::bench {

/// Bakes `level` with the default settings; an empty pointer (and the reason on stderr) on failure.
inline std::shared_ptr<NavMesh> BakeLevel(const NavMeshGeometry& level) {
    auto baked = NavMesh::Bake(level, {});
    if (!baked) {
        std::fprintf(stderr, "bake failed: %s\n", baked.GetError().message.c_str());
        return {};
    }
    return std::shared_ptr<NavMesh>(std::move(baked).Get());
}

/// One line after the table: "ratio LABEL" and the median CPU time of `ours` over that of `bare`.
struct RatioPair {
    std::string label, ours, bare;
};

class MedianRatioReporter : public benchmark::ConsoleReporter {
public:
    /// `labelWidth` pads the labels so that the figures line up.
    MedianRatioReporter(std::vector<RatioPair> pairs, int labelWidth)
        : pairs_(std::move(pairs)), labelWidth_(labelWidth) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times_[r.run_name.str()].push_back(r.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");  // after the table's last colour code, so that the lines start with "ratio"
        for (const RatioPair& p : pairs_)
            Ratio(p);
    }

private:
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    void Ratio(const RatioPair& p) const {
        const auto a = times_.find(p.ours), b = times_.find(p.bare);
        if (a == times_.end() || b == times_.end() || a->second.empty() || b->second.empty()) return;
        const double bareMedian = Median(b->second);
        if (bareMedian <= 0) return;
        std::printf("ratio %-*s %.2f  (medians of %zu and %zu runs)\n", labelWidth_, p.label.c_str(),
                    Median(a->second) / bareMedian, a->second.size(), b->second.size());
    }

    std::vector<RatioPair> pairs_;
    int labelWidth_;
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace ironpaw::bench
