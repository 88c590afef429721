#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nrbf/nrbf.h>

#include "seal.h"

namespace ironpaw::nrbf {

namespace {

Error FileError(const std::string& what, const std::filesystem::path& path, int error) {
    Error result;
    result.message = what + " '" + path.string() + "': " + std::strerror(error);
    return result;
}

// Closes the descriptor on every path out of the caller.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and reports the result: a delayed write error can first show up here.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// A name in the folder of `path` that nothing else uses: "<name>.tmp-<pid>-<count>-<noise>".
std::filesystem::path UniqueSibling(const std::filesystem::path& path, std::uint64_t attempt) {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t noise =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
            0x9E3779B97F4A7C15ull ^
        attempt;
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".tmp-%ld-%llu-%08llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)),
                  static_cast<unsigned long long>(noise >> 32));
    std::filesystem::path name = path;
    name += suffix;
    return name;
}

// Creates a new file beside `path` that nobody else can have opened or linked: O_EXCL fails on anything
// already there (a link included, which O_NOFOLLOW also refuses), and mode 0600 keeps it private.
int CreateUnique(const std::filesystem::path& path, std::filesystem::path& created) {
    for (std::uint64_t attempt = 0; attempt < 100; ++attempt) {
        created = UniqueSibling(path, attempt);
        const int fd =
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes `bytes` to a new unique file beside `path` and flushes it; its name is returned in `written`.
Status WriteTemporary(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      std::filesystem::path& written) {
    FileDescriptor file(CreateUnique(path, written));
    if (file.Get() < 0) {
        const int error = errno;
        return FileError("cannot create a temporary file beside", path, error);
    }
    const char* step = nullptr;
    if (!WriteAll(file.Get(), bytes)) {
        step = "cannot write";
    } else if (::fsync(file.Get()) != 0) {
        step = "cannot flush";
    } else if (file.Close() != 0) {
        step = "cannot close";
    }
    if (step != nullptr) {
        const int error = errno;
        ::unlink(written.c_str());
        return FileError(step, written, error);
    }
    return {};
}

// Refuses to replace anything but a regular file (or nothing) at `path`: a link would be replaced by a
// file while its target kept the old save, and a fifo or a device is no save at all.
Status CheckReplaceable(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return FileError("cannot inspect", path, errno);
    }
    if (S_ISLNK(info.st_mode)) {
        Error error;
        error.message = "the save '" + path.string() + "' is a symbolic link; it is not replaced";
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        Error error;
        error.message = "the save '" + path.string() + "' is not a regular file; it is not replaced";
        return error;
    }
    return {};
}

// Makes `<path>.bak` the file now at `path`, atomically: a hard link (or, where the file system has
// none, a flushed copy) under a unique name, renamed over the old generation.
Status KeepPrevious(const std::filesystem::path& path) {
    const std::filesystem::path previous = PreviousGenerationOf(path);
    std::filesystem::path linked;
    bool done = false;
    for (std::uint64_t attempt = 0; attempt < 100 && !done; ++attempt) {
        linked = UniqueSibling(previous, attempt);
        if (::link(path.c_str(), linked.c_str()) == 0) {
            done = true;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!done) {
        std::vector<std::uint8_t> bytes;
        {
            FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (file.Get() < 0) return FileError("cannot keep the previous generation of", path, errno);
            std::uint8_t buffer[1 << 16];
            while (true) {
                const ssize_t got = ::read(file.Get(), buffer, sizeof(buffer));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return FileError("cannot keep the previous generation of", path, errno);
                if (got == 0) break;
                bytes.insert(bytes.end(), buffer, buffer + got);
            }
        }
        if (Status copied = WriteTemporary(previous, bytes, linked); !copied) return copied;
    }
    if (::rename(linked.c_str(), previous.c_str()) != 0) {
        const int error = errno;
        ::unlink(linked.c_str());
        return FileError("cannot rename '" + linked.string() + "' to", previous, error);
    }
    // Renaming a link over another link to the same file does nothing (another writer got there
    // first): the name is then still there.
    ::unlink(linked.c_str());
    return {};
}

}  // namespace

std::filesystem::path PreviousGenerationOf(const std::filesystem::path& path) {
    std::filesystem::path previous = path;
    previous += ".bak";
    return previous;
}

Result<Map> ReadFile(const std::filesystem::path& path, const ReadLimits& limits) {
    // Without O_NONBLOCK, opening a fifo waits for a writer that may never come; a regular file ignores
    // the flag, and anything else is refused below.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return FileError("cannot open", path, errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return FileError("cannot inspect", path, errno);
    if (!S_ISREG(info.st_mode)) return FileError("cannot read", path, EINVAL);
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return FileError("cannot read", path, errno);
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > limits.maxInputBytes + seal::kBytes) {
        Error error;
        error.message = "the save '" + path.string() + "' has " + std::to_string(size) +
                        " bytes, more than the " + std::to_string(limits.maxInputBytes) + " accepted";
        return error;
    }
    // One byte more than expected tells a file that grew while being read from one that did not.
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return FileError("cannot read", path, errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (done > size) return FileError("cannot read", path, EBUSY);
    bytes.resize(done);
    const seal::Split split = seal::Check(bytes);
    if (!split.damage.empty()) {
        Error error;
        error.message = "the save '" + path.string() + "' is damaged: " + split.damage;
        error.record = "seal";
        error.offset = split.message.size();
        return error;
    }
    Result<Map> result = Read(split.message, limits);
    if (!result) {
        Error error = result.GetError();
        error.message = "the save '" + path.string() + "' is damaged: " + error.message;
        return error;
    }
    return result;
}

Status ReplaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             bool keepPrevious) {
    if (Status replaceable = CheckReplaceable(path); !replaceable) return replaceable;
    std::filesystem::path temporary;
    if (Status written = WriteTemporary(path, bytes, temporary); !written) return written;
    if (keepPrevious && ::access(path.c_str(), F_OK) == 0) {
        if (Status kept = KeepPrevious(path); !kept) {
            ::unlink(temporary.c_str());
            return kept;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Error result = FileError("cannot rename '" + temporary.string() + "' to", path, error);
        return result;
    }
    // The rename lives in the folder; until the folder is flushed a power cut can bring the old file back.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0 || ::fsync(directory.Get()) != 0) {
        return FileError("wrote '" + path.string() + "' but cannot flush its folder", folder, errno);
    }
    return {};
}

Status WriteFile(const std::filesystem::path& path, const Map& root, const WriteOptions& options) {
    Result<std::vector<std::uint8_t>> bytes = Write(root, options);
    if (!bytes) return bytes.GetError();
    seal::Append(bytes.Get());
    return ReplaceFileAtomically(path, bytes.Get(), options.keepPrevious);
}

}  // namespace ironpaw::nrbf
