// Baked meshes on disk, keyed by a hash of the bake input, so a scene loads its mesh instead of
// voxelising its geometry again. Files are trusted no further than their checksum.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

#include "nav_mesh_impl.h"
#include "runtime/log.h"

namespace ironpaw {

namespace {

constexpr char kMagic[8] = {'I', 'P', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr uint32_t kMaxTiles = 1u << 16;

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

template <class T>
void Put(std::string& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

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

}  // namespace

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

bool NavMesh::Save(const std::string& path, std::string* error) const {
    const detail::BakedLayers layers = impl_->Snapshot();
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

    // Written beside the target and renamed over it, so a crash never leaves half a file behind.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        out.flush();
        if (!out) {
            if (error) *error = "cannot write '" + temp + "'";
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error) *error = "cannot rename '" + temp + "': " + ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

std::unique_ptr<NavMesh> NavMesh::Load(const std::string& path, uint64_t expectedHash, std::string* error) {
    auto fail = [&](const std::string& message) -> std::unique_ptr<NavMesh> {
        if (error) *error = message;
        return nullptr;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the file");
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    std::string message;
    auto mesh = detail::NavMeshImpl::Create(layers, &message);
    if (!mesh) return fail(message);
    return mesh;
}

std::unique_ptr<NavMesh> NavMesh::LoadOrBake(const NavMeshGeometry& geometry,
                                             const NavMeshBuildSettings& settings,
                                             const std::string& cacheFolder, NavMeshBakeReport* report) {
    NavMeshBakeReport local;
    NavMeshBakeReport& rep = report ? *report : local;
    rep = NavMeshBakeReport{};
    rep.inputHash = InputHash(geometry, settings);
    const auto started = std::chrono::steady_clock::now();

    std::string path;
    if (!cacheFolder.empty()) {
        path = (std::filesystem::path(cacheFolder) / CacheFileName(rep.inputHash)).string();
        rep.cacheFile = path;
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            std::string why;
            if (auto mesh = Load(path, rep.inputHash, &why)) {
                rep.fromCache = true;
                return mesh;
            }
            rep.message = "cache file '" + path + "' was not used: " + why;
            Log::Warning("Navigation mesh: cache file '" + path + "' is damaged (" + why + "); baking again");
        }
    }

    std::string error;
    auto mesh = Bake(geometry, settings, &error);
    rep.bakeMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!mesh) {
        rep.message = error;
        return nullptr;
    }
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cacheFolder, ec);
        std::string why;
        if (ec || !mesh->Save(path, &why))
            Log::Warning("Navigation mesh: cannot write the cache file '" + path + "' (" +
                         (ec ? ec.message() : why) + "); the next load bakes again");
    }
    return mesh;
}

}  // namespace ironpaw
