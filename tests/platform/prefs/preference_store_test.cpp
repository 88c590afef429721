/*
 * Tests a preference store against real SQLite files: what it holds in memory, what a save
 * commits, and what the next open makes of the file. The helpers go round the store, reading rows
 * with the sqlite3 command-line program, running SQL on a separate connection or handling raw
 * bytes, so the store is not its own witness. Tests that reopen a file end the first store's scope
 * beforehand, since unsaved changes are dropped there. Damage cases first build a bad file, then
 * open it. The log captured by the fixture is cleared wherever a later count must cover one stage
 * alone.
 */
#include "prefs/preference_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "prefs_test_support.h"

namespace ironpaw {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class PreferenceStoreTest : public testing_support::PrefsFolderTest {};

// What the command-line shell sees in the file, one "key|type|value" line per entry.
std::string ShellDump(const fs::path& file) {
    // Sorting by key makes the output comparable as one string. The shell's error text is merged
    // into it, so a failed run shows its reason in the test's message.
    const std::string command =
        "sqlite3 -batch '" + file.string() + "' 'SELECT key, type, value FROM prefs ORDER BY key' 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    char buffer[4096];
    size_t n = 0;
    // Appends by byte count, so the output is not cut at a zero byte.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // A failing exit status is added to the text, so a broken run cannot pass for an expected
    // dump.
    if (status != 0) out += "<exit " + std::to_string(status) + ">";
    return out;
}

// Runs SQL on the file through a connection of its own, as another program would.
void ExecOn(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied first because the next line frees SQLite's buffer.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked after closing, so a failed statement does not leave a connection holding the file. A
    // failed ASSERT leaves this helper only; the caller runs on unless it tests for fatal failures
    // itself.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A file that cannot be opened gives an empty string, so callers that compare contents should make
// sure they have some.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites bytes in place from the given offset. Opening for both reading and writing keeps the
// existing content but fails on a missing file, so the second open, which would truncate, serves
// only to create one.
void WriteBytes(const fs::path& file, const std::string& bytes, std::streamoff at = 0) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) out.open(file, std::ios::binary | std::ios::out);
    out.seekp(at);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Finds the damaged files that were set aside. Their -wal and -shm companions are left out so that
// one damaged store counts once. Directory order is unspecified, so callers must not rely on it.
std::vector<fs::path> AsideFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("prefs.db.damaged-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
            found.push_back(entry.path());
    }
    return found;
}

// One key with its value; the alternative held by the variant decides which setter and getter the
// tests use.
struct Entry {
    std::string key;
    std::variant<int, float, std::string> value;
};

// Floats are compared bit for bit: -0.0 and denormals must come back as they went in.
void ExpectHolds(const PreferenceStore& store, const Entry& e) {
    SCOPED_TRACE("key '" + e.key + "'");
    ASSERT_TRUE(store.HasKey(e.key));
    if (const int* i = std::get_if<int>(&e.value)) {
        // The default differs from the stored values used here, so a lost entry cannot look like a
        // match.
        EXPECT_EQ(store.GetInt(e.key, 12345), *i);
    } else if (const float* f = std::get_if<float>(&e.value)) {
        const float got = store.GetFloat(e.key, 12345.0f);
        // A NaN needs only to come back as some NaN; its bits are not compared.
        if (std::isnan(*f)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            // Comparing as numbers would accept 0.0 for -0.0, which the bit patterns tell apart.
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(*f)) << got << " vs " << *f;
        }
    } else {
        EXPECT_EQ(store.GetString(e.key, "<default>"), std::get<std::string>(e.value));
    }
}

TEST_F(PreferenceStoreTest, EveryTypeRoundTripsAcrossReopen) {
    // Strings with a zero byte inside are given an explicit length, 3 and 13, because construction
    // from a plain literal would stop at that byte.
    const std::vector<Entry> entries = {
        {"InTEgeRToTAl_-_CoINsInTEgeR", 250},
        {"int/min", std::numeric_limits<int>::min()},
        {"int/max", std::numeric_limits<int>::max()},
        {"int/zero", 0},
        {"float/integral", 2.0f},  // must stay a float, not turn into an integer on disk
        {"float/negative zero", -0.0f},
        {"float/denormal", std::numeric_limits<float>::denorm_min()},
        {"float/max", std::numeric_limits<float>::max()},
        {"float/lowest", std::numeric_limits<float>::lowest()},
        {"float/inf", std::numeric_limits<float>::infinity()},
        {"float/-inf", -std::numeric_limits<float>::infinity()},
        {"float/nan", std::numeric_limits<float>::quiet_NaN()},
        {"float/third", 1.0f / 3.0f},
        {"string/empty", std::string()},
        {"string/zero byte", std::string("a\0b", 3)},
        {"string/utf8", std::string("L\xC3\xB6we \xF0\x9F\xA6\x81")},
        {"string/quote", std::string("it's \"quoted\"; DROP TABLE prefs;")},
        {"string/long", std::string(200000, 'x')},
        {"", 7},  // the empty key is a key like any other
        {std::string("key\0with zero", 13), 8},
        {std::string("cl\xC3\xA9 \xE2\x9C\x93"), 9},
    };
    {
        PreferenceStore store(file);
        ASSERT_TRUE(store.IsPersistent());
        for (const Entry& e : entries) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // The branches are resolved at compile time for the type visited, so each
                    // value goes to the setter of its own type with no conversion between int and
                    // float.
                    if constexpr (std::is_same_v<T, int>) store.SetInt(e.key, v);
                    if constexpr (std::is_same_v<T, float>) store.SetFloat(e.key, v);
                    if constexpr (std::is_same_v<T, std::string>) store.SetString(e.key, v);
                },
                e.value);
        }
        for (const Entry& e : entries)
            ExpectHolds(store, e);  // held values read back before any save
        ASSERT_TRUE(store.Save());
        EXPECT_FALSE(store.HasUnsavedChanges());
    }
    // The first store is gone by now, so these values can come only from the file.
    PreferenceStore reopened(file);
    for (const Entry& e : entries)
        ExpectHolds(reopened, e);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

// Checks the key spelling, type names and values as stored. Keys sort by byte value, so those
// starting with a capital come before the lower-case ones in the expected text.
TEST_F(PreferenceStoreTest, KeysAndTypesAreVisibleToTheShellExactlyAsGiven) {
    PreferenceStore store(file);
    store.SetInt("InTEgeRToTAl_-_CoINsInTEgeR", 250);
    store.SetFloat("flOaTvolumeflOaT", 0.5f);
    store.SetString("StRingnameStRing", "Leo");
    store.SetInt("bOOluseSOunDbOOl", 1);
    ASSERT_TRUE(store.Save());
    // Read while the store still has the file open: a second program sees the committed save.
    EXPECT_EQ(ShellDump(file),
              "InTEgeRToTAl_-_CoINsInTEgeR|int|250\n"
              "StRingnameStRing|string|Leo\n"
              "bOOluseSOunDbOOl|int|1\n"
              "flOaTvolumeflOaT|float|0.5\n");
}

// A read with the wrong type returns the caller's default and leaves the entry alone. Setting
// another type replaces it: after the float is set, the int read gives -1, and the file has one
// row for the key.
TEST_F(PreferenceStoreTest, ReadingWithTheWrongTypeGivesTheDefaultAndSettingAnotherTypeReplaces) {
    PreferenceStore store(file);
    store.SetInt("k", 3);
    EXPECT_TRUE(store.HasKey("k"));
    EXPECT_EQ(store.GetFloat("k", 7.5f), 7.5f);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    EXPECT_EQ(store.GetInt("k", -1), 3);

    store.SetFloat("k", 2.0f);
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetFloat("k"), 2.0f);

    EXPECT_FALSE(store.HasKey("missing"));
    EXPECT_EQ(store.GetInt("missing"), 0);
    EXPECT_EQ(store.GetFloat("missing"), 0.0f);
    EXPECT_EQ(store.GetString("missing"), "");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ShellDump(file), "k|float|2.0\n");
}

TEST_F(PreferenceStoreTest, HeldValuesReachTheFileOnlyOnSave) {
    {
        PreferenceStore store(file);
        store.SetInt("a", 1);
        ASSERT_TRUE(store.Save());

        store.SetInt("a", 2);
        store.SetString("b", "held");
        EXPECT_TRUE(store.HasUnsavedChanges());
        // The shell still sees the old row, while the store already answers with its held changes.
        EXPECT_EQ(ShellDump(file), "a|int|1\n");

        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ShellDump(file), "a|int|2\nb|string|held\n");

        // This set and the delete below are the two changes the warning counts. The store goes out
        // of scope without saving them, so the file keeps a = 2 from the second save.
        store.SetInt("c", 3);  // never saved
        store.DeleteKey("a");
    }
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "2 unsaved changes"));
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("a"), 2);
    EXPECT_FALSE(reopened.HasKey("c"));
}

// Clearing is held like any other change: the store looks empty at once, yet the file keeps its
// three rows until the save. That save applies the clear before the key set after it, leaving d
// alone.
TEST_F(PreferenceStoreTest, DeleteAllAndDeleteKeyAreHeldUntilSave) {
    {
        PreferenceStore store(file);
        store.SetInt("a", 1);
        store.SetFloat("b", 2.0f);
        store.SetString("c", "3");
        ASSERT_TRUE(store.Save());

        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("a") || store.HasKey("b") || store.HasKey("c"));
        EXPECT_TRUE(store.HasUnsavedChanges());
        store.SetInt("d", 4);  // set after the clear: must survive it
        // Deleting an absent key must neither fail nor disturb the save.
        store.DeleteKey("never there");
        EXPECT_EQ(ShellDump(file), "a|int|1\nb|float|2.0\nc|string|3\n");

        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ShellDump(file), "d|int|4\n");

        store.SetInt("e", 5);
        ASSERT_TRUE(store.Save());
        // Deletes a key written by an earlier save, so the row has to be removed from the file and
        // not just from memory.
        store.DeleteKey("d");
        ASSERT_TRUE(store.Save());
    }
    PreferenceStore reopened(file);
    EXPECT_FALSE(reopened.HasKey("d"));
    EXPECT_EQ(reopened.GetInt("e"), 5);
    EXPECT_FALSE(reopened.HasUnsavedChanges());
}

// One way to spoil a store file. The maker is a plain function pointer, so its lambda may not
// capture; it receives the path and leaves the file ready to be opened.
struct DamageCase {
    const char* name;
    void (*make)(const fs::path& file);
    const char* reason;  // part of the logged error
};

// GoogleTest finds this by argument type and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// Writes a valid store with keys from 'key 0' upwards. The store is destroyed before returning, so
// callers can alter the file without an open connection in the way.
void MakeStore(const fs::path& file, int entries) {
    PreferenceStore store(file);
    for (int i = 0; i < entries; ++i)
        store.SetString("key " + std::to_string(i), std::string(100, 'v'));
    ASSERT_TRUE(store.Save());
}

// Each reason must occur in the logged error, which ties a case to the check meant to catch it.
// The names become test names, so they may hold only letters, digits and underscores.
const DamageCase kDamageCases[] = {
    {"NotADatabase",
     [](const fs::path& file) {
         // The text is 200 lines of 16 bytes, 3200 in all, and does not begin with SQLite's file
         // header.
         std::string text;
         for (int i = 0; i < 200; ++i)
             text += "graphicsLevel=2\n";
         WriteBytes(file, text);
     },
     "not a database"},
    {"CorruptPages",
     [](const fs::path& file) {
         // 300 values of 100 bytes take 30000 bytes, more than the 16384 bytes up to the end of
         // the overwritten range, so the damage falls inside the file.
         MakeStore(file, 300);
         // Keep page 1 (header and schema) and wreck the table's pages after it.
         WriteBytes(file, std::string(3 * 4096, '\x5A'), 4096);
     },
     "integrity check"},
    {"ForeignDatabase",
     [](const fs::path& file) { ExecOn(file, "CREATE TABLE scores (name TEXT, points INT)"); },
     "not a preference store"},
    {"OurHeaderButWrongTable",
     [](const fs::path& file) {
         MakeStore(file, 1);
         // Replacing the table leaves the file header as the store wrote it, so recognising the
         // header is not enough; the columns have to be checked too.
         ExecOn(file, "DROP TABLE prefs; CREATE TABLE prefs (name TEXT, data BLOB)");
     },
     "no such column"},
    {"NewerVersion",
     [](const fs::path& file) {
         MakeStore(file, 1);
         // The table stays intact; the version number alone must make the store turn the file
         // down.
         ExecOn(file, "PRAGMA user_version = 2");
     },
     "version 2"},
    // Hostile files with our header: each would run the file's own SQL, or read without bound.
    {"ViewInsteadOfTable",
     [](const fs::path& file) {
         MakeStore(file, 1);
         // Stands for an endless recursive view; bounded so that a store accepting it fails fast.
         ExecOn(file,
                "DROP TABLE prefs; CREATE VIEW prefs (key, type, value) AS"
                " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000)"
                " SELECT 'key ' || i, 'int', i FROM n");
     },
     "view 'prefs'"},
    {"TriggerOnTable",
     [](const fs::path& file) {
         MakeStore(file, 1);
         // Each insert would copy the rows already present under longer keys, so a few saves could
         // multiply the table.
         ExecOn(file,
                "CREATE TRIGGER grow AFTER INSERT ON prefs BEGIN"
                " INSERT INTO prefs SELECT key || 'x', type, value FROM prefs; END");
     },
     "trigger 'grow'"},
    {"ExtraColumn",
     [](const fs::path& file) {
         MakeStore(file, 1);
         // The row uses 'key 0', the key the test later expects to be absent, so accepting this
         // table would be noticed.
         ExecOn(file,
                "DROP TABLE prefs;"
                " CREATE TABLE prefs (key TEXT PRIMARY KEY, type TEXT, value, extra) WITHOUT ROWID;"
                " INSERT INTO prefs VALUES ('key 0', 'int', 1, 2)");
     },
     "columns key:0,type:0,value:0,extra:0"},
    {"TooManyEntries",
     [](const fs::path& file) {
         MakeStore(file, 1);
         // The query adds 100000 rows to the one already there, giving 100001, one past the limit.
         ExecOn(file,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 100000)"
                " INSERT INTO prefs SELECT 'k' || i, 'int', i FROM n");
     },
     "more than 100000 entries"},
    {"TooManyBytes",  // two values of 20 MiB each, 40 MiB together
     [](const fs::path& file) {
         MakeStore(file, 1);
         // Hex text is twice as long as its bytes, so each 10 MiB blob becomes 20 MiB. Either
         // value alone is below 33554432 bytes; together they are 41943040, so it is the sum that
         // fails.
         ExecOn(file,
                "INSERT INTO prefs VALUES ('a', 'string', hex(zeroblob(10485760))),"
                " ('b', 'string', hex(zeroblob(10485760)))");
     },
     "more than 100000 entries or 33554432 bytes"},
    {"OneValueTooLong",  // 34 MiB
     [](const fs::path& file) {
         MakeStore(file, 1);
         // 17825792 bytes become 35651584 characters of hex, so this single value passes the limit
         // by itself.
         ExecOn(file, "INSERT INTO prefs VALUES ('a', 'string', hex(zeroblob(17825792)))");
     },
     "entry of more than 33554432 bytes"},
};

class DamagedStoreTest : public testing_support::PrefsFolderTest,
                         public ::testing::WithParamInterface<DamageCase> {};

// Runs one damage case through the whole recovery: a single error naming both files, the old bytes
// kept under a new name, and an empty store that can save and be reopened.
TEST_P(DamagedStoreTest, IsKeptAsideLoggedAndReplacedByAnEmptyUsableStore) {
    GetParam().make(file);
    // An ASSERT that fails inside the maker returns from the helper only, so this stops the test
    // before it judges a half-made file.
    ASSERT_FALSE(HasFatalFailure());
    const std::string original = ReadBytes(file);
    ASSERT_FALSE(original.empty());
    {
        PreferenceStore store(file);
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        const std::string& error = log.Entries().back().message;
        EXPECT_THAT(error, HasSubstr("'" + file.string() + "'"));
        EXPECT_THAT(error, HasSubstr(GetParam().reason));

        const std::vector<fs::path> aside = AsideFiles(folder);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_THAT(error, HasSubstr(aside[0].string()));
        // Compared inside EXPECT_TRUE so that a mismatch does not print contents that reach tens
        // of megabytes.
        EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the damaged file must be kept byte for byte";

        EXPECT_TRUE(store.IsPersistent());
        // Several cases begin with a valid store holding this key; the replacement must not carry
        // it over.
        EXPECT_FALSE(store.HasKey("key 0"));
        store.SetInt("after", 1);
        ASSERT_TRUE(store.Save());
    }
    // Drops the expected error of the first open, so the count below covers the reopening alone.
    log.Clear();
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("after"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStoreTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PreferenceStoreTest, FileLargerThanTheLimitIsKeptAsideUnread) {
    MakeStore(file, 1);
    // Sparse: the library ignores the bytes past the page count its header gives.
    const uintmax_t size = (uintmax_t{256} << 20) + 1;
    // The new size is 268435457, one byte past the limit. Nothing in the original content is
    // wrong, so size is the only ground for refusal.
    fs::resize_file(file, size);
    PreferenceStore store(file);
    ASSERT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_THAT(log.Entries().back().message, HasSubstr("more than 268435456"));
    const std::vector<fs::path> aside = AsideFiles(folder);
    ASSERT_EQ(aside.size(), 1u);
    // The file set aside keeps its full length, including the extended part.
    EXPECT_EQ(fs::file_size(aside[0]), size);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_FALSE(store.HasKey("key 0"));
}

TEST_F(PreferenceStoreTest, SaveRefusesToGrowTheFilePastWhatAnOpenReads) {
    // 17 MiB is 17825792 bytes, so one value fits under 33554432 but two make 35651584.
    const std::string big(17 << 20, 'v');  // two of them pass the 32 MiB limit
    {
        PreferenceStore store(file);
        store.SetInt("small", 1);
        ASSERT_TRUE(store.Save());
        store.SetString("a", big);
        store.SetString("b", big);
        EXPECT_FALSE(store.Save());
        EXPECT_TRUE(log.HasContaining(LogLevel::Error, "would pass the limit"));
        EXPECT_TRUE(store.HasUnsavedChanges());
        // The refused save wrote neither value, not even the one that would have fitted.
        EXPECT_EQ(ShellDump(file), "small|int|1\n");

        // Removing one large value brings the held state back under the limit, and the same store
        // can then save without being reopened.
        store.DeleteKey("b");
        ASSERT_TRUE(store.Save());
    }
    log.Clear();
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetString("a").size(), big.size());
    EXPECT_FALSE(reopened.HasKey("b"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PreferenceStoreTest, TwoDamagedFilesInTheSameSecondGetTwoNames) {
    for (int round = 0; round < 2; ++round) {
        fs::remove(file);
        // The store opened in the previous round may have left a log; it goes too, so it cannot be
        // taken for part of the next damaged file.
        fs::remove(fs::path(file) += "-wal");
        WriteBytes(file, "round " + std::to_string(round) + std::string(600, '#'));
        // Opening is all that is needed here: the constructor sets the bad file aside, and the
        // store closes at the end of the round.
        PreferenceStore store(file);
    }
    const std::vector<fs::path> aside = AsideFiles(folder);
    ASSERT_EQ(aside.size(), 2u);
    // The first seven characters hold the round's text and number. Both must be present, in any
    // order, which shows that the second file did not overwrite the first.
    std::vector<std::string> contents = {ReadBytes(aside[0]).substr(0, 7), ReadBytes(aside[1]).substr(0, 7)};
    EXPECT_THAT(contents, ::testing::UnorderedElementsAre("round 0", "round 1"));
}

// Four rows do not fit: 1e300 exceeds a float, 1099511627776 is 2^40 and exceeds a 32-bit int, a
// number stands where text is declared, and 'bool' is no type of the store. They are skipped one
// by one, so the good row still loads and the file is not treated as damaged.
TEST_F(PreferenceStoreTest, EntryWhoseValueDoesNotFitItsTypeIsSkippedWithAWarning) {
    MakeStore(file, 1);
    // Rows another tool could write by switching the table's check off, and a REAL beyond
    // float range, which the check lets through.
    ExecOn(file,
           "PRAGMA ignore_check_constraints = ON;"
           "INSERT INTO prefs VALUES ('huge', 'float', 1e300), ('wide', 'int', 1099511627776),"
           " ('mixed', 'string', 5), ('odd', 'bool', 1)");
    PreferenceStore store(file);
    for (const char* key : {"huge", "wide", "mixed", "odd"})
        EXPECT_FALSE(store.HasKey(key)) << key;
    EXPECT_TRUE(store.HasKey("key 0"));
    EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "skipped 4 entries"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PreferenceStoreTest, SaveFailureIsLoggedAndLosesNothing) {
    PreferenceStore store(file);
    store.SetInt("saved", 1);
    ASSERT_TRUE(store.Save());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Takes the write lock at once without changing anything, so the store's save meets a locked
    // database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    store.SetInt("saved", 2);
    store.SetString("new", "value");
    EXPECT_FALSE(store.Save());
    ASSERT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_THAT(log.Entries().back().message, HasSubstr("'" + file.string() + "'"));
    EXPECT_THAT(log.Entries().back().message, HasSubstr("locked"));
    EXPECT_TRUE(store.HasUnsavedChanges());
    EXPECT_EQ(store.GetInt("saved"), 2);

    // Releases the lock, without which the second save would fail like the first.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(ShellDump(file), "saved|int|1\n");  // the failed save left the file as it was
    // Nothing is set again before this save, so success shows that the failed one kept both
    // changes.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ShellDump(file), "new|string|value\nsaved|int|2\n");
}

// SQLite creates a missing file but not a missing folder, so the open fails. The store then works
// from memory, and a save returns false and keeps the changes marked as unsaved.
TEST_F(PreferenceStoreTest, UnopenableFileRunsInMemoryAndEverySaveReportsIt) {
    const fs::path nowhere = folder / "missing folder" / "prefs.db";
    PreferenceStore store(nowhere);
    EXPECT_TRUE(log.HasContaining(LogLevel::Error, "cannot open store file '" + nowhere.string() + "'"));
    EXPECT_FALSE(store.IsPersistent());
    store.SetInt("a", 1);
    EXPECT_EQ(store.GetInt("a"), 1);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.HasUnsavedChanges());
    // One error from opening and one from the save.
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

// A store whose file cannot be written still shows what it holds, and says that nothing is saved.
TEST_F(PreferenceStoreTest, UnwritableFileOpensReadOnlySoStoredProgressShows) {
    // The block step makes the file's surroundings unwritable and the unblock step restores them;
    // both run in the test's own process.
    struct Case {
        const char* name;
        std::function<bool()> block;  // false: this machine cannot set the case up
        std::function<void()> unblock;
    };
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto shell = [](const std::string& command) {
        return std::system((command + " 2>/dev/null").c_str()) == 0;
    };
    const Case cases[] = {
        // No file may grow: the log and its index cannot be made, as on a full disk.
        {"full disk",
         [&] {
             // Exceeding the size limit raises a signal that ends the process by default. Ignored,
             // it lets the write fail with an error, which is what the store has to handle.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit none = saved;
             // Only the soft limit is lowered. The hard limit stays as it was, so the process may
             // raise the soft one again afterwards.
             none.rlim_cur = 0;
             return setrlimit(RLIMIT_FSIZE, &none) == 0;
         },
         [&] { setrlimit(RLIMIT_FSIZE, &saved); }},
        // A folder that takes no new files: permissions for a user, the immutable attribute for root
        // (permissions do not bind root).
        {"read-only folder",
         [&] {
             if (geteuid() == 0) return shell("chattr +i '" + folder.string() + "'");
             // Read and execute still allow the folder to be listed and its files opened, but no
             // new file can be created in it.
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             return true;
         },
         [&] {
             if (geteuid() == 0)
                 shell("chattr -i '" + folder.string() + "'");
             else
                 fs::permissions(folder, fs::perms::owner_all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file with known contents, whatever the case before it left.
        fs::remove(file);
        {
            PreferenceStore store(file);
            store.SetInt("InTEgeRToTAl_-_CoINsInTEgeR", 420);
            store.SetString("name", "lion");
            ASSERT_TRUE(store.Save());
        }
        // Taken after the store has closed and before anything is blocked, as the reference for
        // the comparison at the end.
        const std::string before = ReadBytes(file);
        log.Clear();
        if (!c.block()) {
            std::printf("skipped: cannot set up '%s' here\n", c.name);
            continue;
        }
        {
            PreferenceStore store(file);
            EXPECT_TRUE(store.IsReadOnly());
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_EQ(store.GetInt("InTEgeRToTAl_-_CoINsInTEgeR"), 420) << "the stored progress shows";
            EXPECT_EQ(store.GetString("name"), "lion");
            ASSERT_EQ(log.Count(LogLevel::Error), 1);
            EXPECT_THAT(log.Entries().back().message, HasSubstr("read-only"));
            EXPECT_THAT(log.Entries().back().message, HasSubstr("nothing will be saved"));
            // The new value is held over the stored 420: reads give 500, the save fails, and the
            // final reopening finds 420 again.
            store.SetInt("InTEgeRToTAl_-_CoINsInTEgeR", 500);
            EXPECT_FALSE(store.Save());
            EXPECT_EQ(store.GetInt("InTEgeRToTAl_-_CoINsInTEgeR"), 500) << "held in memory";
            EXPECT_TRUE(store.HasUnsavedChanges());
            EXPECT_EQ(log.Count(LogLevel::Error), 1) << "a save says so as a warning, not a new error";
            EXPECT_TRUE(log.HasContaining(LogLevel::Warning, "is read-only"));
        }
        // Must come before the last store is opened, which has to find a writable place to count
        // as not read-only.
        c.unblock();
        EXPECT_EQ(ReadBytes(file), before) << "the file is untouched";
        PreferenceStore again(file);
        EXPECT_FALSE(again.IsReadOnly()) << "writable again once the folder is";
        EXPECT_EQ(again.GetInt("InTEgeRToTAl_-_CoINsInTEgeR"), 420);
    }
}

TEST_F(PreferenceStoreTest, ZeroByteFileIsTakenAsANewStoreWithAWarning) {
    // Opening a stream for output creates the file, and closing it unwritten leaves zero bytes.
    std::ofstream(file).close();
    PreferenceStore store(file);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "PreferenceStore: the store file '" + file.string() +
                                               "' is empty (zero bytes); starting a new store in it"));
    // An empty file has nothing to preserve, so it is reported as a warning and not as damage.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(store.IsReadOnly());
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ShellDump(file), "a|int|1\n");
}

// Restores an environment variable when the scope ends, even if a failed ASSERT leaves the test
// early. It keeps the name as a pointer, so the name must outlive the guard, as a string literal
// does.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : name_(name) {
        // The value is copied because later changes to the environment may invalidate the returned
        // pointer. An empty optional means the variable was unset, which differs from set but
        // empty.
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvironmentGuard() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Null removes the variable, while an empty string sets it to nothing; the folder test needs
    // both.
    void Set(const char* value) {
        if (value) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST_F(PreferenceStoreTest, DefaultFolderFollowsXdgConfigHomeElseHomeAndIsCreated) {
    EnvironmentGuard xdg("XDG_CONFIG_HOME");
    EnvironmentGuard home("HOME");
    const std::string xdgFolder = (folder / "xdg").string();
    const std::string homeFolder = (folder / "home").string();
    home.Set(homeFolder.c_str());
    struct Case {
        const char* xdg;
        fs::path expected;
    };
    // An unset, an empty and a relative XDG_CONFIG_HOME must all lead to the .config folder under
    // HOME.
    const Case cases[] = {
        {xdgFolder.c_str(), folder / "xdg" / "ironpaw"},
        {nullptr, folder / "home" / ".config" / "ironpaw"},
        {"", folder / "home" / ".config" / "ironpaw"},
        {"relative/config", folder / "home" / ".config" / "ironpaw"},  // only absolute paths count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "<unset>");
        xdg.Set(c.xdg);
        // Three cases share one folder, so it is removed each time; otherwise the directory check
        // could pass on what an earlier case created.
        fs::remove_all(c.expected);
        EXPECT_EQ(PreferenceStore::DefaultFolder(), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PreferenceStoreTest, CurrentFallsBackToAnInMemoryStoreAndNeverDangles) {
    PreferenceStore::ClearCurrent();
    PreferenceStore& fallback = PreferenceStore::Current();
    EXPECT_FALSE(fallback.IsPersistent());
    EXPECT_TRUE(fallback.File().empty());
    fallback.SetInt("scratch", 1);
    EXPECT_EQ(fallback.GetInt("scratch"), 1);
    // With no file by design, a save succeeds and clears the unsaved mark, unlike a store whose
    // file could not be opened.
    EXPECT_TRUE(fallback.Save());
    EXPECT_FALSE(fallback.HasUnsavedChanges());
    // The checks below find the same fallback object again, so the scratch value is cleared and
    // does not linger in it.
    fallback.DeleteAll();

    {
        PreferenceStore store(file);
        store.MakeCurrent();
        EXPECT_EQ(&PreferenceStore::Current(), &store);
        PreferenceStore::Current().SetInt("through service", 5);
        EXPECT_EQ(store.GetInt("through service"), 5);
        ASSERT_TRUE(store.Save());
    }
    // The current store has just been destroyed, and the service must return to the fallback
    // instead of keeping a reference to it.
    EXPECT_EQ(&PreferenceStore::Current(), &fallback);

    PreferenceStore other(file);
    other.MakeCurrent();
    EXPECT_EQ(PreferenceStore::Current().GetInt("through service"), 5);
    // This time the current store is still alive, so the return to the fallback comes from the
    // call and not from a destructor.
    PreferenceStore::ClearCurrent();
    EXPECT_EQ(&PreferenceStore::Current(), &fallback);
}

}  // namespace
}  // namespace ironpaw
