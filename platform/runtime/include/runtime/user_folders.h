#pragma once
/// The user's own folders for the game (the desktop's base-directory convention):
/// - `UserFolder("XDG_CACHE_HOME", ".cache", "shaders")` is `$XDG_CACHE_HOME/ironpaw/shaders` when
///   that variable holds an absolute path, else `~/.cache/ironpaw/shaders` (HOME, or the password
///   database when HOME is unset or relative); "" when no home folder is known.
/// - `PreparePrivateFolder` makes such a folder for the user alone and checks it before a cache
///   trusts what it finds there.

#include <string>
#include <string_view>

namespace ironpaw::user_folders {

/// `$<variable>/ironpaw[/<sub>]`, else `<home>/<underHome>/ironpaw[/<sub>]`. Relative values of
/// either variable are ignored: they would depend on the working directory.
std::string UserFolder(const char* variable, std::string_view underHome, std::string_view sub = {});

/// `UserFolder("XDG_CACHE_HOME", ".cache", sub)`.
std::string CacheFolder(std::string_view sub);

/// The user's home folder (HOME when absolute, else the password database's entry), or "".
std::string HomeFolder();

/// Checks that `folder` may hold a cache that the game trusts: a real folder, not a symbolic
/// link, owned by this user, that no other user may write to (nor read, when `mustBePrivate`),
/// in a parent folder that no other user may rename it in (theirs or root's sticky one).
/// Returns "" when it may be used, else why not.
std::string CheckPrivateFolder(const std::string& folder, bool mustBePrivate = true);

/// Creates the missing folders of `folder` (each mode 0700), then checks it as
/// `CheckPrivateFolder` does.
std::string PreparePrivateFolder(const std::string& folder, bool mustBePrivate = true);

}  // namespace ironpaw::user_folders
