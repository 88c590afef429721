#pragma once
/// The key-value preference store: progress and settings that outlive the program.
///
/// Quick guide:
/// - The app opens one store on a file (`PreferenceStore store(PreferenceStore::DefaultFolder() /
///   "prefs.db");`), calls `store.MakeCurrent()`, and calls `store.Save()` at quit, at every scene
///   change and when the application goes to the background. Nothing is written on a timer.
/// - Game code reaches the store through `PreferenceStore::Current()` and never holds one itself.
/// - Reads and writes touch memory only, so a frame never waits on the disk. `Save()` writes every
///   change since the previous `Save()` in one transaction; a process killed at any moment leaves a
///   file that opens and holds everything of the last completed `Save()`.
/// - Each key holds one value of one type (32-bit integer, float or string); setting a key with
///   another type replaces the old value. Reading a key with the wrong type gives the caller's
///   default, exactly as reading a missing key does. Keys are stored byte for byte as given.
/// - A damaged store file (not a database, corrupt pages, a schema that is not exactly our one table
///   `prefs` with its three columns, e.g. one with a view or a trigger; or a file past the limits
///   below) is renamed to `<file>.damaged-<UTC yyyymmdd-hhmmss>` (plus `-2`, `-3`, ... when that name is
///   taken; its
///   `-wal` goes along), an error naming both files is logged, and the store starts empty. A single
///   entry whose value does not fit its type is skipped with a warning and left in the file. Every
///   library failure is logged with `Log::Error`; none throws or crashes.
/// - Limits, so that a hostile file cannot stall the start or exhaust memory: an open reads at most
///   100000 entries and 32 MiB of keys, type tags and values, from a file that with its log takes
///   at most 256 MiB on disk. `Save()` fails (logged, changes kept) rather than write past them,
///   and `SetString` refuses a single value near 32 MiB, so a file this game wrote always opens.
///   The connection does not trust SQL stored in the file (defensive mode, trusted_schema off).
///
/// On disk the file is an SQLite database with one table `prefs(key, type, value)`: `type` is one
/// of 'int', 'float', 'string' and `value` holds an INTEGER, a REAL (NULL for a NaN float) or a
/// TEXT. The file is kept in write-ahead-log mode with synchronous=FULL: a commit is one append and
/// one flush of the log, cheaper on phone flash than a rollback journal, and with FULL a completed
/// `Save()` also survives a power cut (a rollback journal at FULL does not flush the folder after
/// deleting the journal, so a power cut could roll the last save back).
///
/// Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ironpaw {

namespace prefs {
struct StoreState;
}

class PreferenceStore {
public:
    /// A store that lives in memory only: reads and writes work, `Save()` succeeds and writes
    /// nothing. Used by tests and as the fallback behind `Current()`.
    PreferenceStore();

    /// Opens the store file at `file`, creating it when missing; the folder must exist (see
    /// `DefaultFolder()`). A damaged file is kept aside and the store starts empty. A file of zero
    /// bytes is taken as a new store, with a warning. An existing file that cannot be opened for
    /// writing (a read-only folder or file, a full disk) is opened read-only, with an error saying
    /// that nothing will be saved: its values show, sets are held in memory, and `Save()` fails with
    /// a warning. When the file cannot be opened at all (no permission, missing folder, locked by
    /// another program for longer than the busy timeout) the failure is logged and the store runs in
    /// memory; its `Save()` then fails (logged) and keeps every value held, so nothing set is
    /// silently dropped.
    explicit PreferenceStore(const std::filesystem::path& file);

    /// Closes the file. Does NOT save: changes since the last `Save()` are dropped, with a warning
    /// naming how many, so that a forgotten `Save()` shows up in the log instead of passing unseen.
    /// If this store is `Current()`, `Current()` falls back to the in-memory store.
    ~PreferenceStore();

    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;
    PreferenceStore(PreferenceStore&&) = delete;
    PreferenceStore& operator=(PreferenceStore&&) = delete;

    /// True when `key` holds a value of any type.
    bool HasKey(std::string_view key) const;

    /// The 32-bit integer under `key`; `defaultValue` when missing or of another type.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    /// Holds `value` under `key` until the next `Save()`.
    void SetInt(std::string_view key, int value);

    /// The float under `key`; `defaultValue` when missing or of another type. NaN and the
    /// infinities round trip (a NaN comes back as a quiet NaN).
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    /// Holds `value` under `key` until the next `Save()`.
    void SetFloat(std::string_view key, float value);

    /// The string under `key` (any bytes, embedded zeros included); `defaultValue` when missing or
    /// of another type.
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    /// Holds `value` under `key` until the next `Save()`.
    void SetString(std::string_view key, std::string_view value);

    /// Removes `key` (no-op when missing); the file loses it at the next `Save()`.
    void DeleteKey(std::string_view key);
    /// Removes every key; the file is emptied at the next `Save()`, together with anything set
    /// after this call.
    void DeleteAll();

    /// Writes every change since the last successful `Save()` to disk in one transaction and
    /// returns once it is durable. Returns true when everything held is on disk (also when nothing
    /// changed, and always for an in-memory store). On failure logs an error, leaves the file as
    /// it was before the call and keeps every change held, so a later `Save()` retries them all.
    bool Save();

    /// True when changes are held that the file does not have yet.
    bool HasUnsavedChanges() const;
    /// True when this store is backed by a file that opened (false for in-memory stores and for a
    /// file that could not be opened).
    bool IsPersistent() const;
    /// True when the file opened read-only (see the constructor).
    bool IsReadOnly() const;
    /// The store file given at construction; empty for an in-memory store.
    const std::filesystem::path& File() const;

    /// The folder for the default store file: `$XDG_CONFIG_HOME/ironpaw` when that variable holds
    /// an absolute path, else `$HOME/.config/ironpaw`; created when missing. Returns an empty path
    /// (and logs an error) when no home folder is known; logs an error when the folder cannot be
    /// created and returns the path anyway (opening a store there then fails and logs too).
    static std::filesystem::path DefaultFolder();

    /// The store service. Returns the store last made current with `MakeCurrent()`, or, when none
    /// is (none was set, or it was destroyed, or `ClearCurrent()` ran), one process-wide in-memory
    /// store that is always valid but never reaches the disk. Never dangles: destroying the current
    /// store resets the service. The returned reference is valid until the current store changes.
    static PreferenceStore& Current();
    /// Makes this store the one `Current()` returns (the app, or a test, that owns it calls this).
    void MakeCurrent();
    /// `Current()` returns the in-memory fallback again.
    static void ClearCurrent();

private:
    std::unique_ptr<prefs::StoreState> state_;
};

}  // namespace ironpaw
