/*
 * Reads whole files under a size limit and keeps parsed trees as binary cache entries. `KeyOf`
 * turns a text into a key that both names its entry and is stored in the entry's header.
 * `WriteCached` encodes a tree under that key; `ReadCached` returns one only when the folder
 * check, the header and the complete body all pass. Cache problems are not reported: a read gives
 * no tree and a write leaves no entry, so callers must be able to parse the text instead.
 */
#include "data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "runtime/user_folders.h"

namespace ironpaw::data_file {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[4] = {'I', 'P', 'D', 'C'};
// Bump when the encoding or the parser's output changes, so that old entries are ignored.
constexpr uint32_t kVersion = 1;
// Magic, version, key hash and key size, 24 bytes in all; `Decode` reads them at offsets 0, 4, 8
// and 16.
constexpr size_t kHeaderBytes = 4 + 4 + 8 + 8;

/// Closes a descriptor on every path out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string Reason(int error) {
    return std::strerror(error);
}

/// Reads exactly `size` bytes, and then checks that the file ends there.
std::string ReadAll(int fd, size_t size, std::string& text) {
    text.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, text.data() + done, size - done);
        // A signal can interrupt a read before any byte arrives; that is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "cannot read the file: " + Reason(errno);
        if (n == 0) return "the file got shorter while it was read";
        done += static_cast<size_t>(n);
    }
    char extra;
    // One more read must report the end of the file. A byte here means that something was appended
    // after the size was taken, and `text` would be cut short.
    ssize_t n;
    do {
        n = ::read(fd, &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return "the file grew while it was read";
    if (n < 0) return "cannot read the file: " + Reason(errno);
    return {};
}

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02, and values below 128 take one byte.
void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Lowest byte first whatever the machine's own order; `GetU64` reads it back the same way.
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutText(std::string& out, const std::string& s) {
    PutVarint(out, s.size());
    out += s;
}

void EncodeNode(std::string& out, const DataNode& n) {
    // The kind sits in the two low bits and the quoted flag in the third, so no valid head is
    // above 7, which the decoder checks.
    out.push_back(static_cast<char>(static_cast<int>(n.kind) | (n.quoted ? 4 : 0)));
    // A negative line is stored as 0; cast to unsigned it would become a huge number that the
    // decoder refuses.
    PutVarint(out, static_cast<uint64_t>(n.line < 0 ? 0 : n.line));
    switch (n.kind) {
        case DataNode::Kind::Null:
            break;
        case DataNode::Kind::Scalar:
            PutText(out, n.scalar);
            break;
        case DataNode::Kind::Sequence:
            PutVarint(out, n.items.size());
            for (const DataNode& item : n.items)
                EncodeNode(out, item);
            break;
        case DataNode::Kind::Map:
            PutVarint(out, n.entries.size());
            for (const DataNodeEntry& e : n.entries) {
                PutText(out, e.first);
                EncodeNode(out, e.second);
            }
            break;
    }
}

/// Reads what EncodeNode wrote; any inconsistency makes the whole entry unusable.
class Decoder {
public:
    Decoder(const char* at, const char* end) : at_(at), end_(end) {}

    bool Node(DataNode& n, size_t depth) {
        // Depth and total node count are limited because a damaged entry could otherwise nest
        // until the stack runs out, or expand into far more nodes than a data file may hold.
        if (depth > kMaxDataDepth || ++nodes_ > kMaxDataNodes || at_ >= end_) return false;
        const int head = static_cast<unsigned char>(*at_++);
        if (head > 7) return false;
        n.kind = static_cast<DataNode::Kind>(head & 3);
        n.quoted = (head & 4) != 0;
        uint64_t line = 0;
        if (!Varint(line) || line > INT32_MAX) return false;
        n.line = static_cast<int>(line);
        uint64_t count = 0;
        switch (n.kind) {
            case DataNode::Kind::Null:
                return true;
            case DataNode::Kind::Scalar:
                return Text(n.scalar);
            case DataNode::Kind::Sequence:
                // Every node takes at least two bytes, so a count can be checked before reserving.
                if (!Varint(count) || count > Left() / 2) return false;
                n.items.resize(count);
                for (DataNode& item : n.items)
                    if (!Node(item, depth + 1)) return false;
                return true;
            case DataNode::Kind::Map:
                // A map entry takes at least three bytes: one for the key's length and two for its
                // value. With 30 bytes left, a count above 10 is refused before any memory is
                // reserved for it.
                if (!Varint(count) || count > Left() / 3) return false;
                n.entries.resize(count);
                for (DataNodeEntry& e : n.entries)
                    if (!Text(e.first) || !Node(e.second, depth + 1)) return false;
                return true;
        }
        return false;
    }
    bool AtEnd() const { return at_ == end_; }

private:
    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    bool Varint(uint64_t& v) {
        v = 0;
        // Stops after ten bytes (shifts 0 to 63) or at the end of the data. A number still
        // unfinished there is refused.
        for (int shift = 0; shift < 64 && at_ < end_; shift += 7) {
            const auto byte = static_cast<unsigned char>(*at_++);
            v |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }
    bool Text(std::string& s) {
        uint64_t size = 0;
        // The length is compared with what is left before copying, so a damaged one cannot read
        // past the end.
        if (!Varint(size) || size > Left()) return false;
        s.assign(at_, static_cast<size_t>(size));
        at_ += size;
        return true;
    }

    const char* at_;
    const char* end_;
    size_t nodes_ = 0;
};

uint64_t GetU64(const char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Hash and then size, each as 16 hex digits: a size of 300 ends the name with "000000000000012c".
// Changed text therefore normally gets a new entry instead of replacing the old one.
std::string EntryName(const CacheKey& key) {
    static const char* digits = "0123456789abcdef";
    std::string name;
    for (uint64_t v : {key.hash, key.size})
        for (int i = 15; i >= 0; --i)
            name.push_back(digits[(v >> (4 * i)) & 0xF]);
    return name + ".ipdc";
}

}  // namespace

// Returns "" on success and otherwise the reason. `text` is empty after any failure, so a partly
// read file never reaches the caller.
std::string Read(const std::string& path, std::size_t maxBytes, std::string& text) {
    text.clear();
    Fd file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT) return "no such file";
        if (error == ELOOP) return "a symbolic link loop";
        return "cannot open the file: " + Reason(error);
    }
    // The checks are made on the opened file, so nothing can be swapped in between.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return "cannot read the file: " + Reason(errno);
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const auto size = static_cast<uint64_t>(st.st_size);
    // Checked before `ReadAll` sizes its buffer, so an oversized file costs no memory.
    if (size > maxBytes)
        return "too big: " + std::to_string(size) + " bytes, the limit is " + std::to_string(maxBytes) +
               " bytes";
    // Regular files never block; the flag only kept a FIFO from hanging the open.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    try {
        std::string problem = ReadAll(file.fd, static_cast<size_t>(size), text);
        if (!problem.empty()) text.clear();
        return problem;
    } catch (const std::bad_alloc&) {
        text.clear();
        return "out of memory reading " + std::to_string(size) + " bytes";
    }
}

CacheKey KeyOf(const std::string& text) {
    // Eight bytes at a time through a multiply-xorshift mix: not cryptographic (a cache entry is
    // only as trusted as the user's own folder), but spreads every bit of the input.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
    const char* p = text.data();
    size_t left = text.size();
    auto mix = [&h](uint64_t w) {
        h ^= w;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t w;
        // Copied rather than read through a cast pointer, which could break alignment and aliasing
        // rules.
        std::memcpy(&w, p, 8);
        mix(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, left);
    // Mixes the last 0 to 7 bytes together with their count. A text of 11 bytes gives one full
    // word and a tail of three bytes, with 3 entering at the top byte.
    mix(tail ^ (static_cast<uint64_t>(left) << 56));
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 32;
    return {h, text.size()};
}

std::string Encode(const DataNode& root, const CacheKey& key) {
    std::string out(kMagic, 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((kVersion >> (8 * i)) & 0xFF));
    PutU64(out, key.hash);
    PutU64(out, key.size);
    EncodeNode(out, root);
    return out;
}

std::optional<DataNode> Decode(const std::string& bytes, const CacheKey& key) {
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, 4) != 0) return std::nullopt;
    uint32_t version = 0;
    for (int i = 0; i < 4; ++i)
        version |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[4 + i])) << (8 * i);
    // The stored key is compared as well as the file name, so an entry that was renamed or copied
    // under another key is ignored.
    if (version != kVersion || GetU64(bytes.data() + 8) != key.hash || GetU64(bytes.data() + 16) != key.size)
        return std::nullopt;
    Decoder decoder(bytes.data() + kHeaderBytes, bytes.data() + bytes.size());
    DataNode root;
    // Bytes left over after the root also make the entry unusable, since `Encode` writes nothing
    // behind it.
    if (!decoder.Node(root, 0) || !decoder.AtEnd()) return std::nullopt;
    return root;
}

std::optional<DataNode> ReadCached(const std::string& folder, const CacheKey& key) {
    // Whoever can write the folder chooses what the game loads: only the user's own counts.
    if (!user_folders::CheckPrivateFolder(folder).empty()) return std::nullopt;
    std::string bytes;
    // An entry is a few times smaller than its text; anything bigger is not one of ours.
    if (!Read((fs::path(folder) / EntryName(key)).string(), 4 * kMaxDataFileBytes, bytes).empty())
        return std::nullopt;
    return Decode(bytes, key);
}

void WriteCached(const std::string& folder, const CacheKey& key, const DataNode& root) {
    static std::atomic<unsigned> counter{0};
    try {
        if (!user_folders::PreparePrivateFolder(folder).empty()) return;
        const std::string bytes = Encode(root, key);
        const fs::path final = fs::path(folder) / EntryName(key);
        // Written under a temporary name and renamed when complete, so a reader finds a whole
        // entry or none. The process id keeps two running games apart, and the counter keeps apart
        // the threads of one.
        const fs::path temp = fs::path(folder) / (EntryName(key) + "." + std::to_string(::getpid()) + "." +
                                                  std::to_string(counter++) + ".tmp");
        Fd out;
        // `O_EXCL` makes the open fail if the name already exists, so a leftover file or link is
        // not written through.
        out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out.fd < 0) return;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        const bool ok = done == bytes.size() && ::close(out.fd) == 0;
        out.fd = -1;
        if (!ok || ::rename(temp.c_str(), final.c_str()) != 0) ::unlink(temp.c_str());
    } catch (const std::exception&) {
        // Best effort: a cache that cannot be written only costs speed.
    }
}

}  // namespace ironpaw::data_file
