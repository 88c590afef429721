// 10,000 sets and one Save through the store, against the same rows written by a bare prepared
// statement loop in one transaction with the same durability settings. The ratio of the two is
// the store's overhead; the set-only case is what a frame pays.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "prefs/preference_store.h"

namespace {

namespace fs = std::filesystem;
// Shared by all three benchmarks, so their times and item rates compare directly.
constexpr int kSets = 10000;

// The process id keeps concurrent runs apart and the name keeps the benchmarks of one run apart.
// Emptying the folder first matters because the library may call a benchmark function several
// times while it settles the iteration count.
fs::path BenchFolder(const char* name) {
    fs::path folder =
        fs::temp_directory_path() / ("ironpaw-bench-prefs-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Built once on the first call and kept until the process exits, so callers may hold pointers into
// the strings.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < kSets; ++i)
            k.push_back("InTEgeRlevel" + std::to_string(i) + "HighsCOrEInTEgeR");
        return k;
    }();
    return keys;
}

void BM_StoreSetsThenSave(benchmark::State& state) {
    const fs::path folder = BenchFolder("store");
    {
        // The inner scope destroys the store before its folder is deleted below.
        ironpaw::PreferenceStore store(folder / "prefs.db");
        int round = 0;
        for (auto _ : state) {
            ++round;
            // The value moves with the round, so no set repeats what the key already holds: key 5
            // gets 6 in round 1 and 7 in round 2.
            for (int i = 0; i < kSets; ++i)
                store.SetInt(Keys()[static_cast<size_t>(i)], round + i);
            if (!store.Save()) state.SkipWithError("save failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSets);
    fs::remove_all(folder);
}
BENCHMARK(BM_StoreSetsThenSave)->Unit(benchmark::kMillisecond);

void BM_StoreSetsOnly(benchmark::State& state) {
    ironpaw::PreferenceStore store;  // in memory: what a set costs before any disk work
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kSets; ++i)
            store.SetInt(Keys()[static_cast<size_t>(i)], round + i);
        // Makes the compiler treat the written memory as observed, since nothing here reads the
        // values back.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSets);
}
BENCHMARK(BM_StoreSetsOnly)->Unit(benchmark::kMillisecond);

void BM_BareSqliteUpserts(benchmark::State& state) {
    const fs::path folder = BenchFolder("bare");
    const fs::path file = folder / "bare.db";
    { ironpaw::PreferenceStore create(file); }  // the very same table and mode, checks included
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // SQLite keeps this setting per connection, not in the file, so it has to be given again on
    // this handle.
    sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    // Prepared once outside the loop, so parsing the SQL is not timed. The first round inserts the
    // rows and later rounds take the conflict branch and update them.
    sqlite3_prepare_v2(db,
                       "INSERT INTO prefs (key, type, value) VALUES (?1, 'int', ?2) "
                       "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       -1, &upsert, nullptr);
    int round = 0;
    for (auto _ : state) {
        ++round;
        // One transaction per round gives one durable commit for 10,000 rows instead of one for
        // each row.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kSets; ++i) {
            const std::string& key = Keys()[static_cast<size_t>(i)];
            // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because the
            // key list outlives the statement.
            sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(upsert, 2, round + i);
            sqlite3_step(upsert);
            // A stepped statement must be reset before it can be bound again.
            sqlite3_reset(upsert);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("commit failed");
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kSets);
    fs::remove_all(folder);
}
BENCHMARK(BM_BareSqliteUpserts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
