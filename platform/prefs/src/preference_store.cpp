#include "prefs/preference_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/log.h"
#include "runtime/user_folders.h"
#include "sqlite_handles.h"

namespace ironpaw {

namespace prefs {

// monostate: deleted since the last save, kept until then so that the save deletes it on disk.
using Value = std::variant<std::monostate, int, float, std::string>;

struct Entry {
    Value value;
    bool dirty = false;
};

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Marks the file as ours, so that another program's database put in its place is not mistaken
// for an empty store and written into.
constexpr int kApplicationId = 0x49505046;
constexpr int kSchemaVersion = 1;
// Long enough to ride out another process finishing its own write, short enough not to freeze a
// scene change if that process never lets go.
constexpr int kBusyTimeoutMs = 250;

// What one open may read, so that a hostile file cannot stall the start or exhaust memory: past
// either limit the file counts as damaged. Save refuses to grow a file past them, so a file this
// game wrote always opens.
constexpr size_t kMaxEntries = 100'000;
constexpr size_t kMaxBytes = size_t{32} << 20;  // keys, type tags and values together
// The database file and its log on disk; generous over kMaxBytes for page overhead, free pages
// left by deletes and a log as large as one whole save.
constexpr uintmax_t kMaxFileBytes = uintmax_t{kMaxBytes} * 8;

constexpr std::string_view kCreateSchema =
    "CREATE TABLE prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " value,"
    " CHECK ((type = 'int' AND typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647)"
    "     OR (type = 'float' AND typeof(value) IN ('real', 'null'))"
    "     OR (type = 'string' AND typeof(value) = 'text'))"
    ") WITHOUT ROWID;";

struct StoreState {
    std::filesystem::path file;
    Connection db;
    using Map = std::unordered_map<std::string, Entry, StringHash, std::equal_to<>>;
    Map values;
    // The entries set or deleted since the last successful save. Map nodes never move, and an
    // entry is only erased by DeleteAll (which empties this list too) or by a save after it ran.
    std::vector<Map::value_type*> dirty;
    bool clearPending = false;
    // Opened read-only because the file cannot be written (a read-only folder, a full disk): the
    // stored values show, and nothing is saved this session.
    bool readOnly = false;
    // Rows skipped at open stay in the file and count against its limits until a DeleteAll saves.
    size_t skippedRows = 0;
    size_t skippedBytes = 0;

    std::string Name() const { return "'" + file.string() + "'"; }
    std::string LastError() const {
        if (!db) return "no connection";
        return std::string(sqlite3_errmsg(db.get())) + " (code " +
               std::to_string(sqlite3_extended_errcode(db.get())) + ")";
    }
    size_t PendingCount() const { return dirty.size() + (clearPending ? 1 : 0); }
    // After a save: nothing is pending, and deleted entries are no longer needed.
    void MarkSaved() {
        for (Map::value_type* entry : dirty) {
            entry->second.dirty = false;
            if (std::holds_alternative<std::monostate>(entry->second.value))
                values.erase(values.find(entry->first));
        }
        dirty.clear();
        if (clearPending) skippedRows = skippedBytes = 0;
        clearPending = false;
    }
};

namespace {

enum class OpenStatus { Ok, Damaged, Failed };

struct OpenResult {
    OpenStatus status = OpenStatus::Ok;
    std::string reason;
};

OpenResult FromCode(const StoreState& s, int rc, std::string_view step) {
    return {IsDamage(rc) ? OpenStatus::Damaged : OpenStatus::Failed,
            std::string(step) + ": " + s.LastError()};
}

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Runs a one-row, one-integer query.
int QueryInt(sqlite3* db, std::string_view sql, int& out) {
    Statement st(db, sql);
    if (!st.Ok()) return st.rc == SQLITE_OK ? SQLITE_ERROR : st.rc;
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    out = sqlite3_column_int(st.get(), 0);
    return SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* st, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    const int bytes = sqlite3_column_bytes(st, column);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

// Reads one row's value; monostate when the stored value does not fit its type tag.
Value ReadValue(sqlite3_stmt* st) {
    const std::string type = ColumnText(st, 1);
    const int storage = sqlite3_column_type(st, 2);
    if (type == "int" && storage == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_column_int64(st, 2);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return {};
        return Value(static_cast<int>(v));
    }
    if (type == "float" && storage == SQLITE_NULL) return Value(std::numeric_limits<float>::quiet_NaN());
    if (type == "float" && storage == SQLITE_FLOAT) {
        const double v = sqlite3_column_double(st, 2);
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return {};
        return Value(static_cast<float>(v));
    }
    if (type == "string" && storage == SQLITE_TEXT) return Value(ColumnText(st, 2));
    return {};
}

// The bytes one entry counts against kMaxBytes: the same measure when reading and when saving.
size_t PayloadBytes(sqlite3_stmt* st, int column) {
    const int storage = sqlite3_column_type(st, column);
    if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) return 8;
    return static_cast<size_t>(sqlite3_column_bytes(st, column));
}

// Never less than LoadRows counts for the same entry (a float's tag length stands for an int's too).
size_t EntryBytes(const std::string& key, const Value& value) {
    if (const std::string* text = std::get_if<std::string>(&value)) return key.size() + 6 + text->size();
    return key.size() + 5 + 8;
}

std::string LimitsText() {
    return std::to_string(kMaxEntries) + " entries or " + std::to_string(kMaxBytes) + " bytes";
}

OpenResult LoadRows(StoreState& s) {
    Statement st(s.db.get(), "SELECT key, type, value FROM prefs");
    if (!st.Ok()) return FromCode(s, st.rc, "reading the entries");
    size_t rows = 0;
    size_t bytes = 0;
    size_t skipped = 0;
    size_t skippedBytes = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        const size_t rowBytes =
            PayloadBytes(st.get(), 0) + PayloadBytes(st.get(), 1) + PayloadBytes(st.get(), 2);
        bytes += rowBytes;
        if (++rows > kMaxEntries || bytes > kMaxBytes) {
            s.values.clear();
            return {OpenStatus::Damaged, "holds more than " + LimitsText()};
        }
        Value value = ReadValue(st.get());
        if (std::holds_alternative<std::monostate>(value)) {
            ++skipped;
            skippedBytes += rowBytes;
            continue;
        }
        s.values[ColumnText(st.get(), 0)].value = std::move(value);
    }
    if (rc != SQLITE_DONE) {
        s.values.clear();
        OpenResult result = FromCode(s, rc, "reading the entries");
        // A single value longer than the connection's length limit.
        if (rc == SQLITE_TOOBIG)
            result = {OpenStatus::Damaged,
                      "holds an entry of more than " + std::to_string(kMaxBytes) + " bytes"};
        return result;
    }
    s.skippedRows = skipped;
    s.skippedBytes = skippedBytes;
    if (skipped > 0) {
        // Left in the file untouched: a later set of the same key replaces them.
        Log::Warning("PreferenceStore: skipped " + std::to_string(skipped) + " entries of " + s.Name() +
                     " whose value does not fit its type");
    }
    return {};
}

// The file must hold our table and nothing else: a view or a trigger named in the file would run
// its own SQL (an endless recursive view, a trigger on every save) whenever the store touches it.
OpenResult CheckSchema(StoreState& s) {
    sqlite3* db = s.db.get();
    {
        Statement objects(db, "SELECT type, name, rootpage FROM sqlite_schema LIMIT 2");
        if (!objects.Ok()) return FromCode(s, objects.rc, "reading the schema");
        int count = 0;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
            const std::string type = ColumnText(objects.get(), 0);
            const std::string name = ColumnText(objects.get(), 1);
            if (type != "table" || name != "prefs" || sqlite3_column_int64(objects.get(), 2) <= 0)
                return {OpenStatus::Damaged,
                        "holds the " + type + " '" + name + "', not only the table prefs"};
            ++count;
        }
        if (rc != SQLITE_DONE) return FromCode(s, rc, "reading the schema");
        if (count != 1) return {OpenStatus::Damaged, "holds no table prefs"};
    }
    {
        Statement probe(db, "SELECT key, type, value FROM prefs");
        if (!probe.Ok()) {
            // A missing column reports a plain error: the schema is not ours.
            OpenResult result = FromCode(s, probe.rc, "checking the table");
            if ((probe.rc & 0xff) == SQLITE_ERROR) result.status = OpenStatus::Damaged;
            return result;
        }
    }
    // Exactly our columns, in order; table_xinfo also lists generated and hidden columns.
    Statement columns(db, "SELECT group_concat(name || ':' || hidden, ',') FROM pragma_table_xinfo('prefs')");
    if (!columns.Ok()) return FromCode(s, columns.rc, "checking the columns");
    const int rc = sqlite3_step(columns.get());
    if (rc != SQLITE_ROW) return FromCode(s, rc, "checking the columns");
    if (const std::string got = ColumnText(columns.get(), 0); got != "key:0,type:0,value:0")
        return {OpenStatus::Damaged, "the table prefs has the columns " + got};
    return {};
}

OpenResult CreateSchema(StoreState& s) {
    sqlite3* db = s.db.get();
    const std::string sql = "BEGIN IMMEDIATE;" + std::string(kCreateSchema) +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            ";PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";COMMIT;";
    const int rc = Exec(db, sql.c_str());
    if (rc != SQLITE_OK) {
        OpenResult result = FromCode(s, rc, "creating the table");
        if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
        return result;
    }
    return {};
}

// Checked on disk before the library reads anything, since it reads the whole schema at once.
OpenResult CheckFileSize(const StoreState& s) {
    uintmax_t total = 0;
    for (std::string_view suffix : {"", "-wal"}) {
        std::filesystem::path path = s.file;
        path += std::string(suffix);
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec) total += size;
    }
    if (total > kMaxFileBytes) {
        return {OpenStatus::Damaged, "the file and its log take " + std::to_string(total) +
                                         " bytes, more than " + std::to_string(kMaxFileBytes)};
    }
    return {};
}

// Applied before the first read: the file's own SQL is not trusted, the connection cannot be made
// to damage the file, views and triggers do not run, and no value longer than kMaxBytes is read.
OpenResult Harden(StoreState& s) {
    sqlite3* db = s.db.get();
    for (int option :
         {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_TRIGGER}) {
        const int wanted = option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
        int got = -1;
        if (int rc = sqlite3_db_config(db, option, wanted, &got); rc != SQLITE_OK || got != wanted)
            return {OpenStatus::Failed, "hardening the connection: option " + std::to_string(option)};
    }
    if (int rc = Exec(db, "PRAGMA trusted_schema = OFF"); rc != SQLITE_OK)
        return FromCode(s, rc, "hardening the connection");
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(kMaxBytes));
    return {};
}

// How a store file is opened: for writing (created when missing), or for reading only when it
// cannot be written. `ReadOnly` still needs the log's shared-memory index beside the file; a folder
// where that cannot be made either takes `Immutable`, which reads the file alone.
enum class OpenMode { ReadWrite, ReadOnly, Immutable };

// A `file:` address for the library, with every byte that could end the path or start a query
// percent-encoded.
std::string FileUri(const std::filesystem::path& file, OpenMode mode) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + (mode == OpenMode::Immutable ? "?immutable=1" : "?mode=ro");
}

OpenResult TryOpen(StoreState& s, OpenMode how = OpenMode::ReadWrite) {
    if (OpenResult size = CheckFileSize(s); size.status != OpenStatus::Ok) return size;
    sqlite3* raw = nullptr;
    const bool readOnly = how != OpenMode::ReadWrite;
    const int openRc =
        readOnly ? sqlite3_open_v2(FileUri(s.file, how).c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                 : sqlite3_open_v2(s.file.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    s.db.reset(raw);  // a failed open may still hand back a handle that must be closed
    if (openRc != SQLITE_OK) return {OpenStatus::Failed, "open: " + s.LastError()};
    sqlite3* db = s.db.get();
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (OpenResult hardened = Harden(s); hardened.status != OpenStatus::Ok) return hardened;

    // The first read of the header: a file that is not a database fails here.
    int applicationId = 0;
    int version = 0;
    int objects = 0;
    if (int rc = QueryInt(db, "PRAGMA application_id", applicationId); rc != SQLITE_OK)
        return FromCode(s, rc, "reading the header");
    if (int rc = QueryInt(db, "PRAGMA user_version", version); rc != SQLITE_OK)
        return FromCode(s, rc, "reading the header");
    if (int rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", objects); rc != SQLITE_OK)
        return FromCode(s, rc, "reading the schema");
    const bool fresh = objects == 0 && applicationId == 0 && version == 0;
    if (!fresh && (applicationId != kApplicationId || version != kSchemaVersion)) {
        return {OpenStatus::Damaged, "not a preference store of this game (application id " +
                                         std::to_string(applicationId) + ", version " +
                                         std::to_string(version) + ")"};
    }
    // Before the journal switch below writes to the file: a damaged file is kept as it was.
    if (!fresh) {
        if (OpenResult schema = CheckSchema(s); schema.status != OpenStatus::Ok) return schema;
    }
    if (readOnly) return fresh ? OpenResult{} : LoadRows(s);

    {
        Statement mode(db, "PRAGMA journal_mode = WAL");
        if (!mode.Ok()) return FromCode(s, mode.rc, "selecting the journal");
        const int rc = sqlite3_step(mode.get());
        if (rc != SQLITE_ROW) return FromCode(s, rc, "selecting the journal");
        if (const std::string got = ColumnText(mode.get(), 0); got != "wal") {
            // Still safe with synchronous=FULL, only slower; worth knowing on an odd file system.
            Log::Warning("PreferenceStore: " + s.Name() + " runs with journal mode '" + got +
                         "' instead of wal");
        }
    }
    if (int rc = Exec(db, "PRAGMA synchronous = FULL"); rc != SQLITE_OK)
        return FromCode(s, rc, "setting sync");

    if (fresh) return CreateSchema(s);

    {
        // The check would also report rows that break the table's CHECK clause; those are one bad
        // entry each, which LoadRows skips, not a reason to put the whole file aside.
        if (int rc = Exec(db, "PRAGMA ignore_check_constraints = ON"); rc != SQLITE_OK)
            return FromCode(s, rc, "checking integrity");
        Statement check(db, "PRAGMA integrity_check(1)");
        const int rc = check.Ok() ? sqlite3_step(check.get()) : check.rc;
        std::string verdict = rc == SQLITE_ROW ? ColumnText(check.get(), 0) : std::string();
        check.handle.reset();
        if (rc != SQLITE_ROW) return FromCode(s, rc, "checking integrity");
        if (int restoreRc = Exec(db, "PRAGMA ignore_check_constraints = OFF"); restoreRc != SQLITE_OK)
            return FromCode(s, restoreRc, "checking integrity");
        if (verdict != "ok") {
            for (char& c : verdict) {
                if (c == '\n') c = ' ';
            }
            return {OpenStatus::Damaged, "integrity check: " + verdict};
        }
    }
    return LoadRows(s);
}

std::string UtcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path result = file;
    result += std::string(suffix);
    return result;
}

// Renames the damaged file, and the log or journal that belongs to it, to a free
// `<file>.damaged-<stamp>` name. Never deletes anything but the shared-memory index, which SQLite
// rebuilds from the log.
std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& file, std::string& error) {
    namespace fs = std::filesystem;
    const std::string stamp = UtcStamp();
    fs::path aside = WithSuffix(file, ".damaged-" + stamp);
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec); ++n)
        aside = WithSuffix(file, ".damaged-" + stamp + "-" + std::to_string(n));
    fs::rename(file, aside, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    for (std::string_view companion : {"-wal", "-journal"}) {
        const fs::path from = WithSuffix(file, companion);
        if (fs::exists(from, ec)) {
            fs::rename(from, WithSuffix(aside, companion), ec);
            if (ec)
                Log::Error("PreferenceStore: could not move '" + from.string() + "' aside: " + ec.message());
        }
    }
    fs::remove(WithSuffix(file, "-shm"), ec);
    return aside;
}

// A file that opened for reading only: the reason it could not be written, and what that means.
bool OpenReadOnly(StoreState& s, const OpenResult& writeFailure) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(s.file, ec) || std::filesystem::file_size(s.file, ec) == 0)
        return false;
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::Immutable}) {
        s.values.clear();
        if (TryOpen(s, mode).status != OpenStatus::Ok) continue;
        s.readOnly = true;
        Log::Error("PreferenceStore: cannot write the store file " + s.Name() + " (" + writeFailure.reason +
                   "); opened it read-only: the stored progress and settings show, but nothing will be "
                   "saved this session");
        return true;
    }
    s.db.reset();
    s.values.clear();
    return false;
}

void OpenFile(StoreState& s) {
    {
        std::error_code ec;
        if (std::filesystem::is_regular_file(s.file, ec) && std::filesystem::file_size(s.file, ec) == 0 &&
            !ec)
            Log::Warning("PreferenceStore: the store file " + s.Name() +
                         " is empty (zero bytes); starting a new store in it");
    }
    OpenResult result = TryOpen(s);
    if (result.status == OpenStatus::Failed) {
        s.db.reset();
        if (OpenReadOnly(s, result)) return;
    }
    if (result.status == OpenStatus::Damaged) {
        s.db.reset();
        s.values.clear();
        std::string error;
        std::optional<std::filesystem::path> aside = KeepAside(s.file, error);
        if (!aside) {
            Log::Error("PreferenceStore: store file " + s.Name() + " is damaged (" + result.reason +
                       ") and could not be kept aside (" + error +
                       "); running in memory, nothing will be saved");
            return;
        }
        Log::Error("PreferenceStore: store file " + s.Name() + " is damaged (" + result.reason +
                   "); kept it as '" + aside->string() + "' and started an empty store");
        result = TryOpen(s);
    }
    if (result.status != OpenStatus::Ok) {
        s.db.reset();
        s.values.clear();
        Log::Error("PreferenceStore: cannot open store file " + s.Name() + " (" + result.reason +
                   "); running in memory, nothing will be saved");
    }
}

int Bind(sqlite3_stmt* st, int index, std::string_view text) {
    return sqlite3_bind_text64(st, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int BindValue(sqlite3_stmt* st, const Value& value) {
    if (const int* i = std::get_if<int>(&value)) {
        if (int rc = Bind(st, 2, "int"); rc != SQLITE_OK) return rc;
        return sqlite3_bind_int(st, 3, *i);
    }
    if (const float* f = std::get_if<float>(&value)) {
        if (int rc = Bind(st, 2, "float"); rc != SQLITE_OK) return rc;
        // SQLite turns a NaN into NULL on its own; doing it here keeps that visible.
        return std::isnan(*f) ? sqlite3_bind_null(st, 3) : sqlite3_bind_double(st, 3, *f);
    }
    if (int rc = Bind(st, 2, "string"); rc != SQLITE_OK) return rc;
    return Bind(st, 3, std::get<std::string>(value));
}

// Runs one statement with the bindings already made; SQLITE_OK when it completed.
int StepReset(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc;
}

// The one pointer behind PreferenceStore::Current(); ~PreferenceStore clears it, so it never dangles.
PreferenceStore* currentStore = nullptr;

}  // namespace
}  // namespace prefs

using prefs::StoreState;
using prefs::Value;

PreferenceStore::PreferenceStore() : state_(std::make_unique<StoreState>()) {}

PreferenceStore::PreferenceStore(const std::filesystem::path& file) : state_(std::make_unique<StoreState>()) {
    state_->file = file;
    if (file.empty()) {
        Log::Error("PreferenceStore: no store file given; running in memory, nothing will be saved");
        return;
    }
    prefs::OpenFile(*state_);
}

PreferenceStore::~PreferenceStore() {
    if (prefs::currentStore == this) prefs::currentStore = nullptr;
    if (!state_->file.empty() && state_->PendingCount() > 0) {
        Log::Warning("PreferenceStore: closing " + state_->Name() + " with " +
                     std::to_string(state_->PendingCount()) + " unsaved changes; they are dropped");
    }
}

bool PreferenceStore::HasKey(std::string_view key) const {
    auto it = state_->values.find(key);
    return it != state_->values.end() && !std::holds_alternative<std::monostate>(it->second.value);
}

namespace {
template <typename T>
const T* Find(const StoreState& s, std::string_view key) {
    auto it = s.values.find(key);
    return it == s.values.end() ? nullptr : std::get_if<T>(&it->second.value);
}

template <typename T>
void Put(StoreState& s, std::string_view key, T&& value) {
    auto it = s.values.find(key);
    if (it == s.values.end()) it = s.values.emplace(std::string(key), prefs::Entry{}).first;
    it->second.value = std::forward<T>(value);
    if (!it->second.dirty) {
        it->second.dirty = true;
        s.dirty.push_back(&*it);
    }
}
}  // namespace

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    const int* v = Find<int>(*state_, key);
    return v ? *v : defaultValue;
}

void PreferenceStore::SetInt(std::string_view key, int value) {
    Put(*state_, key, value);
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    const float* v = Find<float>(*state_, key);
    return v ? *v : defaultValue;
}

void PreferenceStore::SetFloat(std::string_view key, float value) {
    Put(*state_, key, value);
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const std::string* v = Find<std::string>(*state_, key);
    return v ? *v : std::string(defaultValue);
}

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    if (state_->db) {
        // A row the library refuses would fail every later save, and with it every other change.
        const int limit = sqlite3_limit(state_->db.get(), SQLITE_LIMIT_LENGTH, -1);
        if (key.size() + value.size() + 64 > static_cast<size_t>(limit)) {
            Log::Error("PreferenceStore: value of " + std::to_string(value.size()) +
                       " bytes is too long for " + state_->Name() + "; not set");
            return;
        }
    }
    Put(*state_, key, std::string(value));
}

void PreferenceStore::DeleteKey(std::string_view key) {
    auto it = state_->values.find(key);
    if (it == state_->values.end() || std::holds_alternative<std::monostate>(it->second.value)) return;
    it->second.value = std::monostate{};
    if (!it->second.dirty) {
        it->second.dirty = true;
        state_->dirty.push_back(&*it);
    }
}

void PreferenceStore::DeleteAll() {
    state_->dirty.clear();  // before the entries it points into go
    state_->values.clear();
    state_->clearPending = true;
}

bool PreferenceStore::Save() {
    StoreState& s = *state_;
    if (s.PendingCount() == 0) return true;
    if (s.file.empty()) {
        s.MarkSaved();
        return true;
    }
    if (!s.db) {
        Log::Error("PreferenceStore: cannot save to " + s.Name() + ", the file did not open; " +
                   std::to_string(s.PendingCount()) + " changes stay in memory");
        return false;
    }
    if (s.readOnly) {
        // Said as an error once, when the file opened; every scene change would repeat it.
        Log::Warning("PreferenceStore: " + s.Name() + " is read-only: " + std::to_string(s.PendingCount()) +
                     " changes are not saved and stay in memory");
        return false;
    }
    sqlite3* db = s.db.get();
    auto fail = [&](std::string_view step) {
        Log::Error("PreferenceStore: saving to " + s.Name() + " failed while " + std::string(step) + ": " +
                   s.LastError() + "; " + std::to_string(s.PendingCount()) + " changes stay in memory");
        if (!sqlite3_get_autocommit(db)) prefs::Exec(db, "ROLLBACK");
        return false;
    };

    {
        // The file after this save holds what `values` holds, plus the skipped rows unless it clears.
        size_t rows = s.clearPending ? 0 : s.skippedRows;
        size_t bytes = s.clearPending ? 0 : s.skippedBytes;
        for (const auto& [key, entry] : s.values) {
            if (std::holds_alternative<std::monostate>(entry.value)) continue;
            ++rows;
            bytes += prefs::EntryBytes(key, entry.value);
        }
        if (rows > prefs::kMaxEntries || bytes > prefs::kMaxBytes) {
            Log::Error("PreferenceStore: not saving to " + s.Name() + ": " + std::to_string(rows) +
                       " entries of " + std::to_string(bytes) + " bytes would pass the limit of " +
                       prefs::LimitsText() + "; " + std::to_string(s.PendingCount()) +
                       " changes stay in memory");
            return false;
        }
    }
    if (prefs::Exec(db, "BEGIN IMMEDIATE") != SQLITE_OK) return fail("starting the transaction");
    if (s.clearPending && prefs::Exec(db, "DELETE FROM prefs") != SQLITE_OK)
        return fail("deleting every key");
    prefs::Statement upsert(db,
                            "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!upsert.Ok()) return fail("preparing the write");
    prefs::Statement erase(db, "DELETE FROM prefs WHERE key = ?1");
    if (!erase.Ok()) return fail("preparing the delete");

    for (const prefs::StoreState::Map::value_type* entry : s.dirty) {
        const std::string& key = entry->first;
        if (std::holds_alternative<std::monostate>(entry->second.value)) {
            if (s.clearPending) continue;  // already gone with the rest
            if (prefs::Bind(erase.get(), 1, key) != SQLITE_OK || prefs::StepReset(erase.get()) != SQLITE_OK)
                return fail("deleting a key");
            continue;
        }
        if (prefs::Bind(upsert.get(), 1, key) != SQLITE_OK ||
            prefs::BindValue(upsert.get(), entry->second.value) != SQLITE_OK ||
            prefs::StepReset(upsert.get()) != SQLITE_OK)
            return fail("writing a key");
    }
    if (prefs::Exec(db, "COMMIT") != SQLITE_OK) return fail("committing");
    s.MarkSaved();
    return true;
}

bool PreferenceStore::HasUnsavedChanges() const {
    return state_->PendingCount() > 0;
}

bool PreferenceStore::IsPersistent() const {
    return state_->db != nullptr;
}

bool PreferenceStore::IsReadOnly() const {
    return state_->readOnly;
}

const std::filesystem::path& PreferenceStore::File() const {
    return state_->file;
}

std::filesystem::path PreferenceStore::DefaultFolder() {
    namespace fs = std::filesystem;
    const fs::path folder = user_folders::UserFolder("XDG_CONFIG_HOME", ".config");
    if (folder.empty()) {
        Log::Error("PreferenceStore: no home folder is known (HOME and XDG_CONFIG_HOME are unset)");
        return {};
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        Log::Error("PreferenceStore: cannot create the folder '" + folder.string() + "': " + ec.message());
    return folder;
}

PreferenceStore& PreferenceStore::Current() {
    if (prefs::currentStore) return *prefs::currentStore;
    static PreferenceStore fallback;
    return fallback;
}

void PreferenceStore::MakeCurrent() {
    prefs::currentStore = this;
}

void PreferenceStore::ClearCurrent() {
    prefs::currentStore = nullptr;
}

}  // namespace ironpaw
