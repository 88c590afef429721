// Writing and reading a save of 10, 1,000 and 10,000 entities, with our serializer and with the
// platform's own on the same graphs. The platform program reads the graph from a file we write and
// times its own serialize and deserialize loops (after warming up its JIT) in several samples; their
// median is reported as a manual-time benchmark beside ours, with the spread as counters, and a table
// of ratios closes the run.
//
//   build/bin/bench_nrbf [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// The ratios are ratios of medians: of our repetitions (one sample without --benchmark_repetitions)
// and of the platform's samples. The table also gives the spread (lowest-highest) of each side.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <nrbf/nrbf.h>

namespace {

using namespace ironpaw::nrbf;

// main builds one graph and its serialized bytes for each size and keeps them in a shared map,
// where every benchmark finds them by entity count. Our benchmarks time Write and Read on them in
// this process. The platform benchmarks start an external program at most once per size, store its
// figures in the graph and replay the median as manual time. The reporter collects our times by
// benchmark name while the run goes on, and the closing table joins them with the stored platform
// figures.
constexpr int kSizes[] = {10, 1000, 10000};
// Samples the platform program takes per size and direction, over about kPlatformSeconds in all.
constexpr int kPlatformSamples = 5;
constexpr double kPlatformSeconds = 2.0;

struct Spread {
    double median = 0, low = 0, high = 0;
};

// Takes a copy because it sorts. With an even count the two middle values are averaged: 4, 1, 3, 2
// gives median 2.5, low 1 and high 4. No samples gives all zeros, which the table shows as n/a.
Spread SpreadOf(std::vector<double> samples) {
    Spread spread;
    if (samples.empty()) return spread;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    spread.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    spread.low = samples.front();
    spread.high = samples.back();
    return spread;
}

// Reads comma-separated numbers: "120.5,118" becomes 120.5 and 118. Empty text gives an empty
// list, and an item that does not start with a number makes stod throw.
std::vector<double> ParseList(const std::string& text) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        values.push_back(std::stod(item));
    return values;
}

// entity id -> {component type -> state}, as the game's saveable entities write it.
Map MakeSave(int entities) {
    Map root;
    for (int i = 0; i < entities; ++i) {
        Map transform;
        // Values follow from the index alone, so a given size yields the same content on every
        // run. Entity 3 sits at (1.5, 1, -3) and is turned by 3.
        transform.Set("position", Vector3Record{static_cast<float>(i) * 0.5f, 1.0f, -static_cast<float>(i)});
        transform.Set("rotation", Vector3Record{0.0f, static_cast<float>(i % 360), 0.0f});
        Map health;
        // Runs from 100 down to 1 and then starts again, so entity 250 has 50.
        health.Set("hitPoints", 100 - i % 100);
        health.Set("maxHitPoints", 100);
        health.Set("isDead", i % 17 == 0);
        Map door;
        door.Set("isOpen", i % 2 == 0);
        door.Set("openAmount", static_cast<float>(i % 10) / 10.0f);
        // Only five different strings occur, key-0 to key-4, however many entities there are.
        door.Set("lockedBy", "key-" + std::to_string(i % 5));
        Map entity;
        entity.Set("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject", std::move(transform));
        entity.Set("Game.Health", std::move(health));
        entity.Set("Game.Door", std::move(door));
        root.Set("entity-" + std::to_string(i), std::move(entity));
    }
    // One plain number sits beside the entities, so the root of a 10-entity save has 11 entries.
    root.Set("currentSceneBuildIndex", 1);
    return root;
}

// measured and problem together give three states: false and empty means not tried yet, measured
// means the spreads are valid, and a non-empty problem means the attempt failed and is not
// repeated.
struct Graph {
    Map tree;
    std::vector<std::uint8_t> bytes;
    // The platform's figures, when it could be run.
    bool measured = false;
    Spread platformWriteNs;
    Spread platformReadNs;
    // Set when the platform program reports identical bytes and its length agrees with ours.
    bool sameBytes = false;
    std::string problem;
};

// main fills the map before any benchmark is registered; the lookups use at, which throws for a
// size that was not built.
std::map<int, Graph>& Graphs() {
    static std::map<int, Graph> graphs;
    return graphs;
}

// Saves our bytes to a temporary file, lets the platform program time itself on it and parses the
// line it prints. Each failure leaves its reason in problem and measured at false, which Platform
// turns into a skipped benchmark.
void MeasurePlatform(int entities, Graph& graph) {
    const std::string mono = NRBF_MONO;
    const std::string partner = NRBF_PARTNER;
    if (mono.empty() || partner.empty()) {
        graph.problem = "mcs or mono not found at configure time";
        return;
    }
    // The process id and entity count in the name keep parallel runs and different sizes from
    // overwriting each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("bench-nrbf-" + std::to_string(::getpid()) + "-" + std::to_string(entities) + ".save");
    if (const Status written = ReplaceFileAtomically(file, graph.bytes); !written) {
        graph.problem = written.GetError().message;
        return;
    }
    // Quoting keeps paths with spaces in one piece. Error output is merged into standard output so
    // that a failure message ends up in problem.
    const std::string command = "'" + mono + "' '" + partner + "' bench '" + file.string() + "' " +
                                std::to_string(kPlatformSeconds) + " " + std::to_string(kPlatformSamples) +
                                " 2>&1";
    std::string output;
    // The exit status is not looked at: success is judged by the text alone. If the pipe cannot be
    // opened, output stays empty and the parse below fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    // The program has finished by now, and removing the file before parsing covers success and
    // failure alike.
    std::filesystem::remove(file);
    long long bytes = 0;
    int same = 0;
    char writes[4096] = {}, reads[4096] = {};
    // All four fields must be found, starting at the very beginning of the output, so a warning
    // printed first counts as failure. %s stops at white space, so the lists must contain none;
    // 4095 leaves room for the terminator.
    if (std::sscanf(output.c_str(), "serialize_ns=%4095s deserialize_ns=%4095s bytes=%lld same_bytes=%d",
                    writes, reads, &bytes, &same) != 4) {
        graph.problem = "the platform program failed: " + output;
        return;
    }
    graph.platformWriteNs = SpreadOf(ParseList(writes));
    graph.platformReadNs = SpreadOf(ParseList(reads));
    graph.measured = true;
    graph.sameBytes = same == 1 && bytes == static_cast<long long>(graph.bytes.size());
}

void OursWrite(benchmark::State& state, int entities) {
    const Graph& graph = Graphs().at(entities);
    for (auto _ : state) {
        // The result lives inside the loop body, so freeing it is part of the measured time.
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
    Graph& graph = Graphs().at(entities);
    // Measured on first use, so that a filter leaving the platform out does not wait for it.
    if (!graph.measured && graph.problem.empty()) {
        // One call measures both directions, so whichever of the write and read benchmarks runs
        // first pays for the other.
        MeasurePlatform(entities, graph);
        if (!graph.problem.empty())
            std::fprintf(stderr, "bench_nrbf: platform serializer not measured: %s\n", graph.problem.c_str());
    }
    if (!graph.measured) {
        // Once an error is set, the loop below runs no iterations.
        state.SkipWithError(graph.problem.c_str());
        for (auto _ : state) {
        }
        return;
    }
    const Spread& ns = write ? graph.platformWriteNs : graph.platformReadNs;
    // Nothing is executed here: the stored median is reported as the iteration's time, converted
    // to seconds, so 1,500,000 ns becomes 0.0015.
    for (auto _ : state)
        state.SetIterationTime(ns.median * 1e-9);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * graph.bytes.size()));
    state.counters["same_bytes"] = graph.sameBytes ? 1 : 0;
    state.counters["low_us"] = ns.low * 1e-3;
    state.counters["high_us"] = ns.high * 1e-3;
}

// Keeps every repetition's time per iteration of each benchmark, to print the ratios of medians at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            // The reported time is per iteration in the benchmark's own unit. Dividing by the
            // unit's multiplier gives seconds: 12.5 us divided by 1e6 is 0.0000125.
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // This part of the name leaves out suffixes such as the iteration count, so it matches
            // the plain names PrintRatios looks up.
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                samples_[name].push_back(seconds);
            } else if (run.aggregate_name == "median") {
                medians_[name] = seconds;  // used when only the aggregates are reported
            }
        }
        // Failed runs were skipped only for the statistics; the console still shows them.
        ConsoleReporter::ReportRuns(reports);
    }

    // Must run after the benchmarks, which fill both the samples and the platform figures. A side
    // that was filtered out or failed has a zero spread, so its cells and the ratio read n/a while
    // the row is still printed.
    void PrintRatios() const {
        std::printf(
            "\nplatform time / our time, ratio of medians (higher: ours is faster); lowest-highest in "
            "brackets\n");
        std::printf("%9s %10s %22s %24s %7s %22s %24s %7s\n", "entities", "bytes", "our write (us)",
                    "platform write (us)", "ratio", "our read (us)", "platform read (us)", "ratio");
        for (const int entities : kSizes) {
            const std::string n = std::to_string(entities);
            const Graph& graph = Graphs().at(entities);
            const Spread ourWrite = Ours("write/ours/" + n), ourRead = Ours("read/ours/" + n);
            const Spread platformWrite = Scaled(graph.platformWriteNs, graph.measured);
            const Spread platformRead = Scaled(graph.platformReadNs, graph.measured);
            std::printf("%9d %10zu %22s %24s %7s %22s %24s %7s\n", entities, graph.bytes.size(),
                        Text(ourWrite).c_str(), Text(platformWrite).c_str(),
                        Ratio(platformWrite.median, ourWrite.median).c_str(), Text(ourRead).c_str(),
                        Text(platformRead).c_str(), Ratio(platformRead.median, ourRead.median).c_str());
        }
    }

private:
    // Single repetitions are preferred because they give a real spread. With only a median at
    // hand, low and high repeat it, and an unknown name gives zeros.
    Spread Ours(const std::string& name) const {
        if (const auto it = samples_.find(name); it != samples_.end()) return SpreadOf(it->second);
        if (const auto it = medians_.find(name); it != medians_.end())
            return {it->second, it->second, it->second};
        return {};
    }
    // Brings the platform's nanoseconds to seconds, the unit our samples are kept in.
    static Spread Scaled(const Spread& ns, bool measured) {
        if (!measured) return {};
        return {ns.median * 1e-9, ns.low * 1e-9, ns.high * 1e-9};
    }
    static std::string Text(const Spread& seconds) {
        if (seconds.median <= 0) return "n/a";
        char text[64];
        std::snprintf(text, sizeof(text), "%.1f [%.1f-%.1f]", seconds.median * 1e6, seconds.low * 1e6,
                      seconds.high * 1e6);
        return text;
    }
    // Platform time goes on top: 300 us against our 100 us prints 3.0x. The check also prevents a
    // division by zero.
    static std::string Ratio(double platform, double ours) {
        if (platform <= 0 || ours <= 0) return "n/a";
        char text[32];
        std::snprintf(text, sizeof(text), "%.1fx", platform / ours);
        return text;
    }
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const int entities : kSizes) {
        // All graphs are built and serialized before the run starts, so neither step is timed and
        // the reading benchmarks have their input ready.
        Graph& graph = Graphs()[entities];
        graph.tree = MakeSave(entities);
        graph.bytes = Write(graph.tree).Get();
    }
    for (const int entities : kSizes) {
        const std::string n = std::to_string(entities);
        // These names are also the keys PrintRatios searches for; change them in both places.
        benchmark::RegisterBenchmark(("write/ours/" + n).c_str(), OursWrite, entities)
            ->Unit(benchmark::kMicrosecond);
        // A single iteration is enough for a replayed figure; without the fixed count the library
        // would repeat it to fill its minimum time.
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
