#pragma once
// Owning handles for SQLite connections and statements, so that every early return closes them.

#include <sqlite3.h>

#include <memory>
#include <string_view>

namespace ironpaw::prefs {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

/// A prepared statement; `rc` holds the result of preparing it.
struct Statement {
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> handle;
    int rc = SQLITE_OK;

    Statement(sqlite3* db, std::string_view sql) {
        sqlite3_stmt* raw = nullptr;
        rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        handle.reset(raw);
    }
    bool Ok() const { return rc == SQLITE_OK && handle != nullptr; }
    sqlite3_stmt* get() const { return handle.get(); }
};

/// True for the results that mean the file's content is bad, not that the file is busy or
/// unreachable: only those send a file aside.
inline bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace ironpaw::prefs
