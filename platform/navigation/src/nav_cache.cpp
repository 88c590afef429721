// Baked meshes on disk, keyed by a hash of the bake input, so a scene loads its mesh instead of
// voxelising its geometry again. The checksum only finds accidents: anyone who can write the file
// can recompute it. So the folder must be the user's own, files are never opened through a link,
// their size is capped, and what they hold is checked against the bake it stands in for before
// any of it reaches the tile cache.

#include <DetourCommon.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#include "nav_mesh_impl.h"
#include "runtime/log.h"

namespace ironpaw {

namespace {

// Stores a baked mesh as one checksummed file and reads it back without relying on what the file
// says. LoadOrBake hashes the input, opens the cache folder once and uses that descriptor for both
// reading and writing, so both reach the same directory. Reading goes through ReadCapped for the
// file, Parse for its framing and CheckLayers for its contents; there, a refusal leads to a new
// bake that replaces the file. Writing goes through Serialise and WriteAtomically. Save and Load
// use the same steps on a path the caller chooses.
constexpr char kMagic[8] = {'I', 'P', 'N', 'A', 'V', 'M', 'S', 'H'};
// The same limit as in MakeParams; Parse applies it before it sizes the tile list from a count in
// the file.
constexpr uint32_t kMaxTiles = 1u << 16;
// Far above any level's bake; a larger file is not read at all.
constexpr uint64_t kMaxFileBytes = 64ull << 20;
constexpr int kTempAttempts = 16;

// Xors a byte in and then multiplies, as FNV-1a does, wrapping at 64 bits. It both names and
// checksums cache files, so a change here makes existing files miss or fail.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    template <class T>
    void Value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&v, sizeof v);
    }
};

// Tells layouts of another build apart even when the format number was not bumped.
constexpr uint32_t LayoutSize() {
    return static_cast<uint32_t>(sizeof(NavMeshBuildSettings) + sizeof(Bounds) + sizeof(dtTileCacheParams) +
                                 sizeof(dtNavMeshParams) + sizeof(dtTileCacheLayerHeader));
}

// Appends the bytes as they lie in memory, in the machine's own byte order. Reader::Get is the
// mirror and needs the same types in the same order.
template <class T>
void Put(std::string& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Walks over a buffer it does not own, which must outlive it. A read that does not fit returns
// false and moves nothing. The size is compared with the bytes left, so a huge one from the file
// cannot wrap the pointer or cause an allocation.
class Reader {
public:
    Reader(const char* data, size_t size) : p_(data), end_(data + size) {}
    template <class T>
    bool Get(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (static_cast<size_t>(end_ - p_) < sizeof v) return false;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return true;
    }
    bool Bytes(std::vector<unsigned char>& out, size_t size) {
        if (static_cast<size_t>(end_ - p_) < size) return false;
        out.assign(p_, p_ + size);
        p_ += size;
        return true;
    }
    bool AtEnd() const { return p_ == end_; }

private:
    const char* p_;
    const char* end_;
};

std::string CacheFileName(uint64_t hash) {
    char name[48];
    std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(hash));
    return name;
}

std::string Errno(int err) {
    return std::strerror(err);
}

// Owns one descriptor, which covers the many early error returns. Copying is barred because two
// owners would close the same number twice, and the second close could hit a file opened in
// between.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Creates the missing folders of `folder`, each readable by the user alone.
bool CreateFolders(const std::filesystem::path& folder, std::string& why) {
    // Grows the path part by part: a/b/c tries a, then a/b, then a/b/c. A part that exists passes
    // as it is; the caller's open then tests the last one.
    std::filesystem::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot create '" + at.string() + "': " + Errno(errno);
            return false;
        }
    }
    return true;
}

// Opens the cache folder, creating it when missing. Refused unless it is a real directory (not a
// link to one) of this user that other users cannot write to: whoever can write the folder
// chooses the mesh the game loads.
bool OpenCacheFolder(const std::string& folder, Fd& out, std::string& why) {
    struct stat st {};
    // lstat looks at the link itself, so a link to a missing target does not count as missing and
    // no folder is made for it.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            why = Errno(errno);
            return false;
        }
        if (!CreateFolders(folder, why)) return false;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP || errno == ENOTDIR ? "it is a link or not a directory" : Errno(errno);
        return false;
    }
    Fd dir(fd);
    // From here the tests ask the open descriptor and not the path, so they hold for the directory
    // that is used later even if the path changes meanwhile.
    if (::fstat(dir.get(), &st) != 0) {
        why = Errno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "it is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "it belongs to another user";
        return false;
    }
    if (st.st_mode & S_IWOTH) {
        why = "other users can write to it";
        return false;
    }
    out.reset(dir.release());
    return true;
}

// A write may take part of the data: if 60 of 100 bytes go out, the next call starts at byte 60.
// Zero counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `bytes` as `name` in the folder `dir`: into a temp file that did not exist before (a link
// or file planted under its name makes it pick the next one), flushed to disk, then renamed over
// `name`. The rename replaces a link at `name` rather than writing through it.
bool WriteAtomically(int dir, const std::string& name, const std::string& bytes, std::string& error) {
    std::string temp;
    int fd = -1;
    // A name already taken moves on to the next attempt; another kind of error would not go away
    // with a new name, so it ends the loop.
    for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
        temp = detail::CacheTempName(name, attempt);
        fd = ::openat(dir, temp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create a temporary file for '" + name + "': " + Errno(errno);
        return false;
    }
    Fd file(fd);
    // The data must be on disk before the rename; in the other order a crash could leave the final
    // name on an empty or partial file.
    if (!WriteAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
        // The message is built before the unlink, which may overwrite errno.
        error = "cannot write '" + temp + "': " + Errno(errno);
        ::unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    // Both names are in one folder, so the rename is a single step and a reader finds the old file
    // or the new one, not a mixture.
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        error = "cannot rename '" + temp + "': " + Errno(errno);
        ::unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    ::fsync(dir);
    // The result of the folder's fsync is ignored: the file is already in place, and the sync is
    // there to make the rename outlast a crash.
    return true;
}

// Missing is the normal state before the first bake and raises no warning in LoadOrBake; Refused
// comes with a reason.
enum class ReadResult { Ok, Missing, Refused };

// Reads the file `name` of `dir` (or a path, with AT_FDCWD): a regular file of this user, not a
// link, at most kMaxFileBytes.
ReadResult ReadCapped(int dir, const std::string& name, std::string& out, std::string& why) {
    // Non-blocking, so a planted pipe cannot hang the open; a regular file ignores the flag.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = errno == ELOOP ? "it is a link" : "cannot open the file: " + Errno(errno);
        return ReadResult::Refused;
    }
    Fd file(fd);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        why = Errno(errno);
        return ReadResult::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return ReadResult::Refused;
    }
    if (st.st_uid != ::geteuid()) {
        why = "it belongs to another user";
        return ReadResult::Refused;
    }
    const auto tooLarge = [&] {
        why = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return ReadResult::Refused;
    };
    // The sign is tested first because a negative size would turn into a huge unsigned one. The
    // loop below still reads to the end and counts for itself.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxFileBytes) return tooLarge();
    out.clear();
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read the file: " + Errno(errno);
            return ReadResult::Refused;
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (out.size() + static_cast<size_t>(n) > kMaxFileBytes) return tooLarge();
        out.append(buffer, static_cast<size_t>(n));
    }
    return ReadResult::Ok;
}

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Floats are compared exactly, since a stored value is a byte copy of what the same computation
// gives. A field added to the settings must be added here and in InputHash, or files baked with
// other values for it would be accepted.
bool SameSettings(const NavMeshBuildSettings& a, const NavMeshBuildSettings& b) {
    return a.agentRadius == b.agentRadius && a.agentHeight == b.agentHeight &&
           a.agentMaxClimb == b.agentMaxClimb && a.agentMaxSlope == b.agentMaxSlope &&
           a.cellSize == b.cellSize && a.cellHeight == b.cellHeight && a.tileSize == b.tileSize &&
           a.maxObstacles == b.maxObstacles;
}

// Goes field by field because padding bytes may differ between structs that are otherwise equal.
bool SameParams(const dtTileCacheParams& a, const dtTileCacheParams& b) {
    return a.orig[0] == b.orig[0] && a.orig[1] == b.orig[1] && a.orig[2] == b.orig[2] && a.cs == b.cs &&
           a.ch == b.ch && a.width == b.width && a.height == b.height &&
           a.walkableHeight == b.walkableHeight && a.walkableRadius == b.walkableRadius &&
           a.walkableClimb == b.walkableClimb && a.maxSimplificationError == b.maxSimplificationError &&
           a.maxTiles == b.maxTiles && a.maxObstacles == b.maxObstacles;
}

bool SameParams(const dtNavMeshParams& a, const dtNavMeshParams& b) {
    return a.orig[0] == b.orig[0] && a.orig[1] == b.orig[1] && a.orig[2] == b.orig[2] &&
           a.tileWidth == b.tileWidth && a.tileHeight == b.tileHeight && a.maxTiles == b.maxTiles &&
           a.maxPolys == b.maxPolys;
}

// Everything the file says about the bake, checked against what a bake with these settings makes:
// the settings against the requested ones (when known), the parameters against those the settings
// give, and each layer's header against the tile size, the grid and the layer's length. The
// checksum cannot vouch for any of it.
std::string CheckLayers(const detail::BakedLayers& l, const NavMeshBuildSettings* requested) {
    // Load has no settings to compare and passes nullptr. The requested ones are resolved first,
    // so a cell size left at zero matches the stored value derived from it.
    if (requested && !SameSettings(l.settings, detail::ResolvedSettings(*requested)))
        return "baked with other settings";
    // Has to come before the grid tests, which divide by a tile width made from the cell size.
    if (std::string e = detail::CheckSettings(l.settings); !e.empty()) return "invalid settings: " + e;
    const float* orig = l.cacheParams.orig;
    const Vector3 bmin = l.bounds.Min(), bmax = l.bounds.Max();
    // Finite values are required before the comparisons below, since a comparison with NaN is
    // false and would let it through.
    if (!Finite(orig, 3) || !Finite(&l.bounds.center.x, 3) || !Finite(&l.bounds.extents.x, 3) ||
        l.bounds.extents.x < 0 || l.bounds.extents.y < 0 || l.bounds.extents.z < 0)
        return "the bounds are invalid";
    const float cs = l.settings.cellSize;
    // The minimum is worked out again from centre and extents, so it may differ from the origin by
    // rounding; one cell is allowed.
    if (std::fabs(bmin.x - orig[0]) > cs || std::fabs(bmin.y - orig[1]) > cs ||
        std::fabs(bmin.z - orig[2]) > cs)
        return "the bounds do not match the grid";
    dtTileCacheParams cache{};
    dtNavMeshParams mesh{};
    std::string error;
    // Computes the parameters afresh from settings, origin and number of layers, so a stored value
    // that differs from them is refused below.
    if (!detail::MakeParams(l.settings, orig, l.tiles.size(), cache, mesh, error)) return error;
    if (!SameParams(cache, l.cacheParams)) return "the tile cache parameters do not match the settings";
    if (!SameParams(mesh, l.meshParams)) return "the mesh parameters do not match the settings";

    const int ts = l.settings.tileSize;
    // Tiles along x and z; one more than the bounds give allows for rounding.
    const float tileWidth = mesh.tileWidth;
    // Bounds 100 wide with tiles of 9.6 give 11 + 1 = 12, so tx may be 0 to 11. A double holds
    // very large counts that would overflow an int.
    const double tilesX = std::ceil(static_cast<double>(bmax.x - bmin.x) / tileWidth) + 1;
    const double tilesZ = std::ceil(static_cast<double>(bmax.z - bmin.z) / tileWidth) + 1;
    const size_t headerSize = static_cast<size_t>(dtAlign4(static_cast<int>(sizeof(dtTileCacheLayerHeader))));
    for (const auto& tile : l.tiles) {
        if (tile.size() < headerSize) return "a tile is truncated";
        dtTileCacheLayerHeader h;
        std::memcpy(&h, tile.data(), sizeof h);
        if (h.magic != DT_TILECACHE_MAGIC || h.version != DT_TILECACHE_VERSION)
            return "a tile is not a layer";
        if (h.width != ts || h.height != ts) return "a layer does not match the tile size";
        // The extent is inclusive, so for 48 cells maxx may be 47 at most.
        if (h.minx > h.maxx || h.maxx >= h.width || h.miny > h.maxy || h.maxy >= h.height || h.hmin > h.hmax)
            return "a layer's extent is out of range";
        if (h.tx < 0 || h.ty < 0 || h.tx >= tilesX || h.ty >= tilesZ || h.tlayer < 0 || h.tlayer > 255)
            return "a layer lies outside the grid";
        if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3)) return "a layer's bounds are invalid";
        // Stored uncompressed: heights, areas and connections, one byte each per cell.
        if (tile.size() != headerSize + 3 * static_cast<size_t>(h.width) * h.height)
            return "a layer's length does not match its size";
    }
    return {};
}

// Works from the outside in and stops at the first mismatch: structs are read once version and
// layout fit, and the tile cache gets the layers after CheckLayers. An expected hash of 0 skips
// the hash test; `requested` and `error` may be nullptr.
std::unique_ptr<NavMesh> Parse(const std::string& file, uint64_t expectedHash,
                               const NavMeshBuildSettings* requested, std::string* error) {
    auto fail = [&](const std::string& message) -> std::unique_ptr<NavMesh> {
        if (error) *error = message;
        return nullptr;
    };
    Reader header(file.data(), file.size());
    char magic[8];
    uint32_t version = 0, layout = 0;
    uint64_t hash = 0, payloadSize = 0, checksum = 0;
    if (!header.Get(magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return fail("not a navigation mesh file");
    if (!header.Get(version) || !header.Get(layout) || !header.Get(hash) || !header.Get(payloadSize) ||
        !header.Get(checksum))
        return fail("the header is truncated");
    if (version != detail::kBakeFormatVersion || layout != LayoutSize())
        return fail("written by another version");
    if (expectedHash != 0 && hash != expectedHash) return fail("baked from other geometry or settings");
    const size_t headerSize = sizeof kMagic + 2 * sizeof(uint32_t) + 3 * sizeof(uint64_t);
    // The header was read in full, so the file holds at least its 8 + 8 + 24 = 40 bytes and the
    // subtraction cannot wrap.
    if (payloadSize != file.size() - headerSize) return fail("the file is truncated or has trailing bytes");
    Fnv sum;
    sum.Bytes(file.data() + headerSize, static_cast<size_t>(payloadSize));
    if (sum.h != checksum) return fail("the checksum does not match");

    Reader r(file.data() + headerSize, static_cast<size_t>(payloadSize));
    detail::BakedLayers layers;
    layers.hash = hash;
    uint32_t tileCount = 0;
    if (!r.Get(layers.settings) || !r.Get(layers.bounds) || !r.Get(layers.cacheParams) ||
        !r.Get(layers.meshParams) || !r.Get(tileCount))
        return fail("the payload is truncated");
    if (tileCount == 0 || tileCount > kMaxTiles) return fail("the tile count is out of range");
    layers.tiles.resize(tileCount);
    for (auto& tile : layers.tiles) {
        uint32_t size = 0;
        if (!r.Get(size) || !r.Bytes(tile, size)) return fail("a tile is truncated");
    }
    if (!r.AtEnd()) return fail("the payload has trailing bytes");
    if (std::string why = CheckLayers(layers, requested); !why.empty()) return fail(why);
    std::string message;
    auto mesh = detail::NavMeshImpl::Create(layers, &message);
    if (!mesh) return fail(message);
    return mesh;
}

// Builds the payload first because the header carries its length and checksum. Parse reads in the
// order of these Put calls; LayoutSize would not notice a swap, so that needs a new
// kBakeFormatVersion.
std::string Serialise(const detail::BakedLayers& layers) {
    std::string payload;
    Put(payload, layers.settings);
    Put(payload, layers.bounds);
    Put(payload, layers.cacheParams);
    Put(payload, layers.meshParams);
    Put(payload, static_cast<uint32_t>(layers.tiles.size()));
    for (const auto& tile : layers.tiles) {
        Put(payload, static_cast<uint32_t>(tile.size()));
        payload.append(reinterpret_cast<const char*>(tile.data()), tile.size());
    }
    Fnv sum;
    sum.Bytes(payload.data(), payload.size());

    std::string file(kMagic, sizeof kMagic);
    Put(file, detail::kBakeFormatVersion);
    Put(file, LayoutSize());
    Put(file, layers.hash);
    Put(file, static_cast<uint64_t>(payload.size()));
    Put(file, sum.h);
    file += payload;

    return file;
}

}  // namespace

// The process id keeps two processes writing the same file apart, and the attempt number gives a
// fresh name after a clash: x.bin.tmp.1234.0, then x.bin.tmp.1234.1.
std::string detail::CacheTempName(const std::string& name, int attempt) {
    return name + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
}

// Hashes the resolved settings, so a cell size of zero and the value derived from it share one
// file. Fields go in singly to keep padding out. The same triangles collected in another order
// give another hash and bake again.
uint64_t NavMesh::InputHash(const NavMeshGeometry& geometry, const NavMeshBuildSettings& requested) {
    const NavMeshBuildSettings s = detail::ResolvedSettings(requested);
    Fnv f;
    f.Value(detail::kBakeFormatVersion);
    f.Value(DT_TILECACHE_VERSION);
    f.Value(s.agentRadius);
    f.Value(s.agentHeight);
    f.Value(s.agentMaxClimb);
    f.Value(s.agentMaxSlope);
    f.Value(s.cellSize);
    f.Value(s.cellHeight);
    f.Value(s.tileSize);
    f.Value(s.maxObstacles);
    // The count goes in before the array, so vertices and indices cannot run into each other and
    // give equal bytes for different input.
    f.Value(static_cast<uint64_t>(geometry.vertices.size()));
    for (const Vector3& v : geometry.vertices) {
        f.Value(v.x);
        f.Value(v.y);
        f.Value(v.z);
    }
    f.Value(static_cast<uint64_t>(geometry.indices.size()));
    if (!geometry.indices.empty()) f.Bytes(geometry.indices.data(), geometry.indices.size() * sizeof(int));
    if (!geometry.areas.empty()) f.Bytes(geometry.areas.data(), geometry.areas.size());
    return f.h;
}

// The parent folder has to exist, unlike the cache folder, which is created when missing.
Status NavMesh::Save(const std::string& path) const {
    const std::string file = Serialise(impl_->Snapshot());
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
    if (name.empty() || name == "." || name == "..") return detail::Failure("'" + path + "' is not a file name");
    Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return detail::Failure("cannot open the folder of '" + path + "': " + Errno(errno));
    std::string why;
    if (!WriteAtomically(dir.get(), name, file, why)) return detail::Failure(why);
    return {};
}

Result<std::unique_ptr<NavMesh>> NavMesh::Load(const std::string& path, uint64_t expectedHash) {
    std::string bytes, why;
    switch (ReadCapped(AT_FDCWD, path, bytes, why)) {
        case ReadResult::Missing:
            return detail::Failure("cannot open the file: it does not exist");
        case ReadResult::Refused:
            return detail::Failure(why);
        case ReadResult::Ok:
            break;
    }
    std::unique_ptr<NavMesh> mesh = Parse(bytes, expectedHash, nullptr, &why);
    if (!mesh) return detail::Failure(why);
    return mesh;
}

// Trouble with the cache does not fail the call: a refused folder or file is logged and leads to a
// bake, and a failed write still returns the mesh. An error comes back when the bake itself fails.
Result<std::unique_ptr<NavMesh>> NavMesh::LoadOrBake(const NavMeshGeometry& geometry,
                                                     const NavMeshBuildSettings& settings,
                                                     const std::string& cacheFolder,
                                                     NavMeshBakeReport* report) {
    NavMeshBakeReport local;
    NavMeshBakeReport& rep = report ? *report : local;
    rep = NavMeshBakeReport{};
    rep.inputHash = InputHash(geometry, settings);
    const auto started = std::chrono::steady_clock::now();

    // Stays closed when no folder is given or the folder is refused, which turns off both the read
    // and the write below.
    Fd dir;
    const std::string name = CacheFileName(rep.inputHash);
    if (!cacheFolder.empty()) {
        std::string why;
        if (OpenCacheFolder(cacheFolder, dir, why)) {
            rep.cacheFile = (std::filesystem::path(cacheFolder) / name).string();
        } else {
            rep.message = "cache folder '" + cacheFolder + "' was not used: " + why;
            Log::Warning("Navigation mesh: the cache folder '" + cacheFolder + "' is refused (" + why +
                         "); baking without caching");
        }
    }
    if (dir.ok()) {
        std::string bytes, why;
        const ReadResult read = ReadCapped(dir.get(), name, bytes, why);
        if (read == ReadResult::Ok) {
            // ReadCapped or Parse fills `why`, so the warning below has the reason in both cases.
            if (auto mesh = Parse(bytes, rep.inputHash, &settings, &why)) {
                rep.fromCache = true;
                return mesh;
            }
        }
        if (read != ReadResult::Missing) {
            rep.message = "cache file '" + rep.cacheFile + "' was not used: " + why;
            Log::Warning("Navigation mesh: cache file '" + rep.cacheFile + "' is damaged or foreign (" + why +
                         "); baking again");
        }
    }

    Result<std::unique_ptr<NavMesh>> baked = Bake(geometry, settings);
    rep.bakeMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!baked) {
        rep.message = baked.GetError().message;
        return baked;
    }
    std::unique_ptr<NavMesh> mesh = std::move(baked).Get();
    if (dir.ok()) {
        std::string why;
        if (!WriteAtomically(dir.get(), name, Serialise(mesh->Impl().Snapshot()), why))
            Log::Warning("Navigation mesh: cannot write the cache file '" + rep.cacheFile + "' (" + why +
                         "); the next load bakes again");
    }
    return mesh;
}

}  // namespace ironpaw
