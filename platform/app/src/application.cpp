/*
 * Holds the process-wide state behind the application's free functions: the quit and headless
 * flags, two cached folders, the background listeners and the openers still running. A folder is
 * worked out and created on its first request unless SetDataFolder has filled it beforehand.
 * SetHeadless has to come before OpenURL for the address to be logged rather than opened. Nothing
 * here takes a lock, so callers on several threads must order their own calls.
 */
#include "app/application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "runtime/log.h"
#include "runtime/user_folders.h"

#if !IRONPAW_DESKTOP_OPENER
#include <SDL.h>
#endif

extern char** environ;

namespace ironpaw::Application {

namespace {
struct State {
    bool quit = false;
    bool headless = false;
    std::string dataPath;
    std::string configPath;
    std::vector<std::pair<int, std::function<void()>>> background;
    int nextId = 0;
    std::vector<pid_t> openers;  // started by OpenURL, reaped without blocking
};
State& S() {
    static State state;
    return state;
}

std::string XdgFolder(const char* variable, const char* fallback) {
    std::string folder = user_folders::UserFolder(variable, fallback);
    // No home at all: the working folder, as before, rather than nowhere.
    return folder.empty() ? std::string("./") + fallback + "/ironpaw" : folder;
}

// A folder that already exists is no error. A failure is only logged, and the callers keep the
// path regardless.
void Ensure(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Log::Error("Cannot create the folder " + dir + ": " + ec.message());
}
}  // namespace

void Quit() {
    S().quit = true;
}
bool IsQuitRequested() {
    return S().quit;
}
void ResetQuit() {
    S().quit = false;
}

bool IsOpenableUrl(const std::string& url) {
    bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!scheme) return false;
    size_t hostStart = url.find("//") + 2;
    if (hostStart >= url.size()) return false;
    // Unsigned matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and fail the
    // test below.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false;  // no spaces or control characters
    return true;
}

bool OpenURL(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("Refused to open the address '" + url + "': only http and https addresses are opened");
        return false;
    }
    if (S().headless) {
        Log::Info("Open URL: " + url);
        return false;
    }
#if !IRONPAW_DESKTOP_OPENER
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::Warning("Cannot open " + url + ": " + SDL_GetError());
        return false;
    }
    return true;
#else
    // The address is one argument of the opener: no shell ever sees it.
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::Warning("Cannot start the desktop's opener for " + url);
        return false;
    }
    // Reap finished openers without blocking the frame, and only our own children.
    S().openers.push_back(pid);
    // waitpid gives 0 while a child still runs, which keeps it listed; a reaped child or an error
    // drops it. Earlier openers are swept here too.
    std::erase_if(S().openers, [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, WNOHANG) != 0;
    });
    return true;
#endif
}

const std::string& PersistentDataPath() {
    // Empty means not resolved yet, so the environment is read once and later changes to it have
    // no effect.
    if (S().dataPath.empty()) {
        S().dataPath = XdgFolder("XDG_DATA_HOME", ".local/share");
        Ensure(S().dataPath);
    }
    return S().dataPath;
}

const std::string& ConfigPath() {
    if (S().configPath.empty()) {
        S().configPath = XdgFolder("XDG_CONFIG_HOME", ".config");
        Ensure(S().configPath);
    }
    return S().configPath;
}

void SetDataFolder(const std::string& dir) {
    Ensure(dir);
    S().dataPath = dir;
    S().configPath = dir;
}

bool IsHeadless() {
    return S().headless;
}
void SetHeadless(bool headless) {
    S().headless = headless;
}

int AddBackgroundListener(std::function<void()> listener) {
    // Ids start at 1 and are not reused after a removal.
    S().background.emplace_back(++S().nextId, std::move(listener));
    return S().nextId;
}

void RemoveBackgroundListener(int id) {
    std::erase_if(S().background, [id](const auto& l) { return l.first == id; });
}

void NotifyBackground() {
    // Iterates over a copy, so a listener may add or remove listeners while it runs. One removed
    // during the round is still called in it.
    auto listeners = S().background;
    for (auto& [id, fn] : listeners)
        fn();
}

}  // namespace ironpaw::Application
