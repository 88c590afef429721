/*
 * Saves linked GL programs as files and links them again from there, one file per combination of
 * driver and shader sources. The constructor decides once whether the cache can be used; otherwise
 * Load and Store return at once. Load believes a file only after its header and size agree, and
 * then leaves the last word to the driver. Store writes the same header and the binary under a
 * temporary name and renames the file into place. Apart from the constructor's warning, failures
 * are silent and cost only a compile.
 */
#include "program_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/log.h"
#include "runtime/user_folders.h"

namespace ironpaw::render_detail {

namespace {

constexpr char kMagic[4] = {'I', 'P', 'G', 'B'};
// Load refuses a file with another version, so raise this whenever Header or the data behind it
// changes.
constexpr uint32_t kVersion = 1;

// Written to disk as it lies in memory, in the machine's own byte order. The fields add up to 24
// bytes without padding, and the binary follows directly.
struct Header {
    char magic[4];
    uint32_t version;
    uint32_t format;
    uint32_t length;
    uint64_t key;
};

// Passing an earlier result as h continues that hash, which is how KeyOf joins two strings. The
// unsigned char keeps bytes above 127 from being sign-extended.
uint64_t Fnv1a(const std::string& text, uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. A
        // false result can leave part of the data in the file, which Store then removes.
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Bytes held by the cache's files, and their names.
uint64_t FolderBytes(const std::string& folder, std::vector<std::string>& files) {
    uint64_t total = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // A file another run is still writing ends in .tmp and a process number, so it is neither
        // counted here nor deleted by Store. The length check asks for at least one character
        // before the ending.
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".bin") != 0) continue;
        struct stat st {};
        const std::string path = folder + "/" + name;
        // lstat does not follow a symbolic link, so a link is skipped and its target is not
        // counted.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            total += static_cast<uint64_t>(st.st_size);
            files.push_back(path);
        }
    }
    ::closedir(dir);
    return total;
}

}  // namespace

std::string ProgramCache::DefaultFolder() {
    return user_folders::CacheFolder("shaders");
}

ProgramCache::ProgramCache(std::string folder, std::string driver)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder)), driver_(std::move(driver)) {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    // Desktop GL has program binaries from 4.1 or through the extension, GL ES from 3.0. A driver
    // may still offer no format at all, so the count is checked too.
    const bool supported =
        formats > 0 &&
        (render_detail::GlIsDesktop()
             ? render_detail::GlVersion() >= 41 || render_detail::GlHasExtension("GL_ARB_get_program_binary")
             : render_detail::GlVersion() >= 30);
    // An older context rejects the query above with an error, which must not linger for a later
    // glGetError to find.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!supported || folder_.empty()) return;
    if (const std::string why = user_folders::PreparePrivateFolder(folder_); !why.empty()) {
        Log::Warning("render: the shader cache folder '" + folder_ +
                     "' is not a private folder of this user (" + why + "); shaders are compiled every run");
        return;
    }
    enabled_ = true;
}

uint64_t ProgramCache::KeyOf(const std::string& sources) const {
    return Fnv1a(sources, Fnv1a(driver_));
}

std::string ProgramCache::PathOf(uint64_t key) const {
    char name[32];
    // Sixteen hex digits with leading zeros: key 255 becomes /00000000000000ff.bin.
    std::snprintf(name, sizeof name, "/%016llx.bin", static_cast<unsigned long long>(key));
    return folder_ + name;
}

bool ProgramCache::Load(GLuint program, const std::string& sources) {
    if (!enabled_) return false;
    const uint64_t key = KeyOf(sources);
    const int fd = ::open(PathOf(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint8_t> binary;
    Header h{};
    struct stat st {};
    // The order matters: the length is checked before the buffer is sized by it, so a damaged
    // header cannot ask for a huge allocation. The file size must match exactly; a binary of 1000
    // bytes needs a file of 1024.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) <= kMaxEntryBytes + sizeof(Header) &&
              ::read(fd, &h, sizeof h) == static_cast<ssize_t>(sizeof h) &&
              std::memcmp(h.magic, kMagic, 4) == 0 && h.version == kVersion && h.key == key && h.length > 0 &&
              h.length <= kMaxEntryBytes && static_cast<uint64_t>(st.st_size) == sizeof(Header) + h.length;
    if (ok) {
        binary.resize(h.length);
        ok = ::read(fd, binary.data(), h.length) == static_cast<ssize_t>(h.length);
    }
    ::close(fd);
    if (!ok) return false;
    glProgramBinary(program, h.format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A refused binary can raise a GL error. Left in the queue, it would make Store's own
    // glGetError check fail and keep the fresh program from being saved.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!linked) return false;  // refused by the driver: compiled again and stored anew
    ++hits_;
    return true;
}

void ProgramCache::Store(GLuint program, const std::string& sources) {
    if (!enabled_) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<uint64_t>(length) > kMaxEntryBytes) return;
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (glGetError() != GL_NO_ERROR || written <= 0) return;
    std::vector<std::string> files;
    // The new entry is counted before it is written, and when the total would pass the limit every
    // counted file goes, not just the oldest.
    if (FolderBytes(folder_, files) + sizeof(Header) + static_cast<uint64_t>(written) > kMaxFolderBytes)
        for (const std::string& f : files)
            ::unlink(f.c_str());
    const uint64_t key = KeyOf(sources);
    Header h{};
    std::memcpy(h.magic, kMagic, 4);
    h.version = kVersion;
    h.format = format;
    h.length = static_cast<uint32_t>(written);
    h.key = key;
    // Written under a name of its own, then renamed: a reader never sees half a file, and two
    // runs writing at once do not mix their bytes.
    const std::string path = PathOf(key);
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    // O_EXCL refuses a name that already exists, so a leftover file of the same name makes this
    // store give up. Mode 0600 lets only the owner read or write.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool ok = WriteAll(fd, &h, sizeof h) && WriteAll(fd, binary.data(), static_cast<size_t>(written));
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    ++stores_;
}

}  // namespace ironpaw::render_detail
