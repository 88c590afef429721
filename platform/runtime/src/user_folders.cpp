/*
 * Builds per-user folder paths, and creates and checks folders meant for one user. Environment
 * variables come before the user database, and only absolute paths are accepted from either. For
 * the path functions an empty result means that no home folder was found. For the functions that
 * check or prepare a folder it means success, and other text is the reason for refusal.
 */
#include "runtime/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ironpaw::user_folders {

namespace {

bool Absolute(const char* v) {
    return v && v[0] == '/';
}

std::string Join(std::string base, std::string_view part) {
    if (part.empty()) return base;
    if (base.empty() || base.back() != '/') base.push_back('/');
    base.append(part);
    return base;
}

}  // namespace

std::string HomeFolder() {
    if (const char* h = std::getenv("HOME"); Absolute(h)) return h;
    passwd pw{};
    passwd* found = nullptr;
    // The strings in pw point into this buffer, so it must live until pw_dir has been copied into
    // the result. If an entry does not fit, the lookup fails and the result is empty.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        Absolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

std::string UserFolder(const char* variable, std::string_view underHome, std::string_view sub) {
    std::string base;
    if (const char* v = std::getenv(variable); Absolute(v)) {
        base = v;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = Join(home, underHome);
    }
    // With sub "shaders", a variable set to /data/c gives /data/c/ironpaw/shaders. If it is unset
    // or relative, a home of /home/u and ".cache" give /home/u/.cache/ironpaw/shaders.
    return Join(Join(base, "ironpaw"), sub);
}

std::string CacheFolder(std::string_view sub) {
    return UserFolder("XDG_CACHE_HOME", ".cache", sub);
}

std::string CheckPrivateFolder(const std::string& folder, bool mustBePrivate) {
    // The checks are made on the opened folder, so nothing can be swapped in between them.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Copied before a later call can change errno. A link as the last path part can give
        // either of the two codes below under these open flags, so they share a message.
        const int error = errno;
        return error == ELOOP || error == ENOTDIR ? "it is a symbolic link or not a folder"
                                                  : std::string(std::strerror(error));
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted || !S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != ::geteuid()) return "it belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "other users can write to it";
    // Mode 0755 passes the write test above but fails here, since 0755 & 077 leaves 055; mode 0700
    // passes both.
    if (mustBePrivate && (st.st_mode & 077)) return "other users can read it";
    // Whoever may rename entries of the folder above could swap this one for theirs.
    const size_t cut = folder.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return {};
    const std::string parent = folder.substr(0, cut);
    struct stat up {};
    if (::stat(parent.c_str(), &up) != 0) return "its parent folder cannot be read";
    const bool ours = up.st_uid == ::geteuid() && !(up.st_mode & (S_IWGRP | S_IWOTH));
    // The sticky bit stops users from renaming entries that belong to others, so a root-owned
    // parent with mode 1777 is accepted while one with 0777 is not.
    const bool sharedButSticky =
        up.st_uid == 0 && (!(up.st_mode & (S_IWGRP | S_IWOTH)) || (up.st_mode & S_ISVTX));
    if (!ours && !sharedButSticky) return "other users can replace it (its parent folder is theirs or open)";
    return {};
}

std::string PreparePrivateFolder(const std::string& folder, bool mustBePrivate) {
    if (folder.empty()) return "no folder is named";
    // Each missing part is made for the user alone; existing parts are left as they are.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? folder : folder.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create '" + part + "': " + std::strerror(errno);
        if (at == std::string::npos) break;
    }
    return CheckPrivateFolder(folder, mustBePrivate);
}

}  // namespace ironpaw::user_folders
