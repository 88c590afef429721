#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nrbf/nrbf.h>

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

}  // namespace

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
    if (size > limits.maxInputBytes) {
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
    Result<Map> result = Read(bytes, limits);
    if (!result) {
        Error error = result.GetError();
        error.message = "the save '" + path.string() + "' is damaged: " + error.message;
        return error;
    }
    return result;
}

Status ReplaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file.Get() < 0) return FileError("cannot create", temporary, errno);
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
            ::unlink(temporary.c_str());
            return FileError(step, temporary, error);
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
    return ReplaceFileAtomically(path, bytes.Get());
}

}  // namespace ironpaw::nrbf
