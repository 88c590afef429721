// Writing and reading a save of 10, 1,000 and 10,000 entities, with our serializer and with the
// platform's own on the same graphs. The platform program reads the graph from a file we write and
// times its own serialize and deserialize loops (after warming up its JIT); its figures are reported
// as manual-time benchmarks beside ours, and a table of ratios closes the run.
//
//   build/bin/bench_nrbf [--benchmark_filter=...]

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include <nrbf/nrbf.h>

namespace {

using namespace ironpaw::nrbf;

constexpr int kSizes[] = {10, 1000, 10000};

// entity id -> {component type -> state}, as the game's saveable entities write it.
Map MakeSave(int entities) {
    Map root;
    for (int i = 0; i < entities; ++i) {
        Map transform;
        transform.Set("position", Vector3Record{static_cast<float>(i) * 0.5f, 1.0f, -static_cast<float>(i)});
        transform.Set("rotation", Vector3Record{0.0f, static_cast<float>(i % 360), 0.0f});
        Map health;
        health.Set("hitPoints", 100 - i % 100);
        health.Set("maxHitPoints", 100);
        health.Set("isDead", i % 17 == 0);
        Map door;
        door.Set("isOpen", i % 2 == 0);
        door.Set("openAmount", static_cast<float>(i % 10) / 10.0f);
        door.Set("lockedBy", "key-" + std::to_string(i % 5));
        Map entity;
        entity.Set("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject", std::move(transform));
        entity.Set("Game.Health", std::move(health));
        entity.Set("Game.Door", std::move(door));
        root.Set("entity-" + std::to_string(i), std::move(entity));
    }
    root.Set("currentSceneBuildIndex", 1);
    return root;
}

struct Graph {
    Map tree;
    std::vector<std::uint8_t> bytes;
    // The platform's figures, when it could be run.
    bool measured = false;
    double platformWriteNs = 0;
    double platformReadNs = 0;
    bool sameBytes = false;
    std::string problem;
};

std::map<int, Graph>& Graphs() {
    static std::map<int, Graph> graphs;
    return graphs;
}

void MeasurePlatform(int entities, Graph& graph) {
    const std::string mono = NRBF_MONO;
    const std::string partner = NRBF_PARTNER;
    if (mono.empty() || partner.empty()) {
        graph.problem = "mcs or mono not found at configure time";
        return;
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("bench-nrbf-" + std::to_string(::getpid()) + "-" + std::to_string(entities) + ".save");
    if (const Status written = ReplaceFileAtomically(file, graph.bytes); !written) {
        graph.problem = written.GetError().message;
        return;
    }
    const std::string command = "'" + mono + "' '" + partner + "' bench '" + file.string() + "' 1.0 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    long long bytes = 0;
    int same = 0;
    if (std::sscanf(output.c_str(), "serialize_ns=%lf deserialize_ns=%lf bytes=%lld same_bytes=%d",
                    &graph.platformWriteNs, &graph.platformReadNs, &bytes, &same) != 4) {
        graph.problem = "the platform program failed: " + output;
        return;
    }
    graph.measured = true;
    graph.sameBytes = same == 1 && bytes == static_cast<long long>(graph.bytes.size());
}

void OursWrite(benchmark::State& state, int entities) {
    const Graph& graph = Graphs().at(entities);
    for (auto _ : state) {
        Result<std::vector<std::uint8_t>> bytes = Write(graph.tree);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * graph.bytes.size()));
}

void OursRead(benchmark::State& state, int entities) {
    const Graph& graph = Graphs().at(entities);
    for (auto _ : state) {
        Result<Map> tree = Read(graph.bytes);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * graph.bytes.size()));
}

void Platform(benchmark::State& state, int entities, bool write) {
    const Graph& graph = Graphs().at(entities);
    if (!graph.measured) {
        state.SkipWithError(graph.problem.c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state)
        state.SetIterationTime((write ? graph.platformWriteNs : graph.platformReadNs) * 1e-9);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * graph.bytes.size()));
    state.counters["same_bytes"] = graph.sameBytes ? 1 : 0;
}

// Keeps each benchmark's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (!run.error_occurred) {
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    void PrintRatios() const {
        std::printf("\nplatform time / our time (higher: ours is faster)\n");
        std::printf("%9s %10s %12s %9s %12s %9s\n", "entities", "bytes", "write (us)", "ratio", "read (us)",
                    "ratio");
        for (const int entities : kSizes) {
            const std::string n = std::to_string(entities);
            const double ourWrite = Get("write/ours/" + n), ourRead = Get("read/ours/" + n);
            const double platformWrite = Get("write/platform/" + n), platformRead = Get("read/platform/" + n);
            std::printf("%9d %10zu %12.1f %9s %12.1f %9s\n", entities, Graphs().at(entities).bytes.size(),
                        ourWrite * 1e6, Ratio(platformWrite, ourWrite).c_str(), ourRead * 1e6,
                        Ratio(platformRead, ourRead).c_str());
        }
    }

private:
    double Get(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }
    static std::string Ratio(double platform, double ours) {
        if (platform <= 0 || ours <= 0) return "n/a";
        char text[32];
        std::snprintf(text, sizeof(text), "%.1fx", platform / ours);
        return text;
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const int entities : kSizes) {
        Graph& graph = Graphs()[entities];
        graph.tree = MakeSave(entities);
        graph.bytes = Write(graph.tree).Get();
        MeasurePlatform(entities, graph);
        if (!graph.problem.empty())
            std::fprintf(stderr, "bench_nrbf: platform serializer not measured: %s\n", graph.problem.c_str());
    }
    for (const int entities : kSizes) {
        const std::string n = std::to_string(entities);
        benchmark::RegisterBenchmark(("write/ours/" + n).c_str(), OursWrite, entities)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("write/platform/" + n).c_str(), Platform, entities, true)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(("read/ours/" + n).c_str(), OursRead, entities)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("read/platform/" + n).c_str(), Platform, entities, false)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
